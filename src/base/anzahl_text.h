// A count with its noun as the user reads it: singular for one, plural
// otherwise ("1 file", "0 files", "3 files"). Pure and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ovrel {

// `n` and `wort`, or `mehrzahl` (default: `wort` with an "s") when `n` isn't 1.
std::string anzahl_text(std::uint64_t n, std::string_view wort, std::string_view mehrzahl = {});

}  // namespace ovrel
