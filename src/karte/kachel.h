// The companion link's copy of a card tile (`Kachel`): the `card` payload
// under the link's own names, with the time of the change, and whether the
// tile is final (every state but reading and copying); and the history
// tiles the window draws from the card log, in the same form. Pure and
// thread-safe.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "karte/kachelzustand.h"
#include "log/entry.h"

namespace ovrel {

// True for every state but "reading" and "copying" (a text that names no
// state counts as final).
bool zustand_endgueltig(std::string_view zustand);

// The Kachel for a `card` payload at `zeit` (UTC, RFC 3339, whole seconds, "Z").
nlohmann::json kachel(const nlohmann::json& karte,
                      std::chrono::system_clock::time_point zeit);

// The same with the desktop's own members the link keeps beside it and
// never pushes (companion/companion_zustand.h): "_fingerprint" (the
// payload's fingerprint, else its id) and "_grund" (its reason, if any).
nlohmann::json kachel_fuer_link(const nlohmann::json& karte, std::chrono::system_clock::time_point zeit);

// The Kachel of the history tile the window draws for `e` from the card log
// (ui/app.js.d/50-kacheln.js), with the same id ("log:{fingerprint}{started}"),
// state and text: a verified run "done" ("single" without a backup) with
// its files, size and end, or "warn" with its warning; a failed or
// interrupted run "error" with its error; a copy a drive check found changed
// "error" with the finding. Its "zeit" is when the run ended (or began),
// and for a finding when the check began, in UTC; left out when the card log
// has no readable time.
nlohmann::json verlauf_kachel(const Entry& e);

}  // namespace ovrel
