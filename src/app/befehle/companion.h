// The page's commands of the companion link: pairing a phone, unpairing all
// phones, and the link's status. companion_koppeln and companion_entkoppeln
// block on the relay (up to 15 seconds) and belong on a worker thread;
// companion_status is quick. All are thread-safe. `endpunkt` is the relay's
// address (tests point it at a local server).
#pragma once

#include <expected>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "companion/relay_post.h"

namespace ovrel {

// Makes sure companion.json holds a pairing record (a new one, owner-only,
// when none can be read), registers a fresh pairing code with the relay,
// switches the `companion` setting on (saving config.json only when it was
// off) and restarts the link. The result: {active, devices, link, qr}; the
// error: the file system's, the random source's, the relay's or the QR
// generator's text.
std::expected<nlohmann::json, std::string> companion_koppeln(const std::shared_ptr<AppState>& app,
                                                             std::string_view endpunkt = relay_endpunkt);

// Asks the relay to reset this computer (outcome ignored) when a record can
// be read, deletes companion.json and stops the link. Always null; the
// `companion` setting is left as it is.
nlohmann::json companion_entkoppeln(const std::shared_ptr<AppState>& app, std::string_view endpunkt = relay_endpunkt);

// {gekoppelt: companion.json holds a record, sendet: a link runs}.
nlohmann::json companion_status(const std::shared_ptr<AppState>& app);

}  // namespace ovrel
