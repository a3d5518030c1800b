// Storing a card's run in the shared card log.
//
// Thread-safe: takes the log lock of AppState itself.
#pragma once

#include "app/app_state.h"
#include "log/entry.h"

namespace ovrel {

// Under the log lock: removes every entry of the run of `alt` (if given) and of
// `neu`, appends a copy of `neu`, and saves to datenordner/log.json.
void log_eintragen(AppState& app, const Entry* alt, const Entry& neu);

}  // namespace ovrel
