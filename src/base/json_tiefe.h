// How deep a JSON text nests, found before it is parsed: a value nested
// hundreds of thousands of levels deep must be refused before any code
// walks it recursively (a copy, a conversion) and runs out of stack. Pure
// and thread-safe.
#pragma once

#include <cstddef>
#include <string_view>

namespace ovrel {

// The deepest nesting ovrel reads from outside, as `json_parsen` allows.
inline constexpr std::size_t json_max_tiefe = 128;

// True when arrays and objects in `text` (strings skipped, escapes honoured)
// nest deeper than `grenze` levels. Says nothing about the rest of the syntax.
bool json_zu_tief(std::string_view text, std::size_t grenze = json_max_tiefe);

}  // namespace ovrel
