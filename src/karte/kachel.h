// The companion link's copy of a card tile (`Kachel`): the `card` payload
// under the link's own names, with the time of the change, and whether the
// tile is final (every state but reading and copying). Pure and thread-safe.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "karte/kachelzustand.h"

namespace ovrel {

// True for every state but "reading" and "copying" (a text that names no
// state counts as final).
bool zustand_endgueltig(std::string_view zustand);

// The Kachel for a `card` payload at `zeit` (UTC, RFC 3339, whole seconds, "Z").
nlohmann::json kachel(const nlohmann::json& karte,
                      std::chrono::system_clock::time_point zeit);

}  // namespace ovrel
