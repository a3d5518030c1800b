// A count with its noun as the user reads it: singular for one, plural
// otherwise ("1 file", "0 files", "3,000 files"), the digits grouped in
// threes as everywhere a count is shown. Pure and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ovrel {

// `n` with a comma between each group of three digits: "20,000".
std::string zahl_gruppiert(std::uint64_t n);

// `n` (grouped) and `wort`, or `mehrzahl` (default: `wort` with an "s") when `n` isn't 1.
std::string anzahl_text(std::uint64_t n, std::string_view wort, std::string_view mehrzahl = {});

}  // namespace ovrel
