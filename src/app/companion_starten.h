// Starting and stopping the companion link from the application's state:
// the link runs while the `companion` setting is on and companion.json holds
// a pairing record. Every start replaces a running link; the old relay
// thread handles what was queued for it and ends. Callable from any thread;
// never fails its caller.
#pragma once

#include <memory>
#include <string_view>

#include "app/app_state.h"
#include "companion/relay_post.h"

namespace ovrel {

// Starts, restarts or stops the link by the setting and the pairing record.
// The relay thread is detached; it holds its own reference to `app` and
// reports failures as single lines on standard error.
void companion_starten(const std::shared_ptr<AppState>& app, std::string_view endpunkt = relay_endpunkt);

}  // namespace ovrel
