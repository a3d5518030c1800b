// How the rest of the program reaches the companion link (the paired phone
// and watch). The link's own code fills in these bodies; until it does, the
// link never runs and everything handed to it is dropped. Thread-safe.
#pragma once

#include <memory>
#include <string>

#include "app/app_state.h"

namespace ovrel {

// Starts the link afresh when the companion switch is on and a pairing
// exists, else stops it. Never fails its caller.
void companion_starten(const std::shared_ptr<AppState>& app);

// Hands a notification to the link; dropped when no link runs. Never waits.
void companion_mitteilung(const std::string& titel, const std::string& text);

}  // namespace ovrel
