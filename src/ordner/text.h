// Small UTF-8 text helpers the folder naming shares: trimming white space as
// Unicode defines it, and telling valid UTF-8 from arbitrary bytes.
// All functions are pure and thread-safe.
#pragma once

#include <string_view>

namespace ovrel {

// True for the code points Unicode marks as White_Space.
bool ist_leerraum(char32_t c);

// `text` without Unicode white space at both ends.
std::string_view leerraum_trimmen(std::string_view text);

enum class Rand { beide, anfang, ende };

// `text` without Unicode white space and without "_", "-" and "." at the
// chosen end or ends.
std::string_view ebenenrand_trimmen(std::string_view text, Rand rand = Rand::beide);

// True when `text` is well-formed UTF-8.
bool ist_utf8(std::string_view text);

}  // namespace ovrel
