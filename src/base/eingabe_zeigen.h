// Outside input shown inside an error text, and the error text itself as the
// page gets it: always one line and short, whatever the input holds (a line
// feed in a name, a ten-megabyte argument). Pure and thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ovrel {

// The input on one line (control characters as "\xNN", ill-formed bytes as
// U+FFFD), cut after at most `grenze` bytes on a character boundary with "…".
std::string eingabe_zeigen(std::string_view eingabe, std::size_t grenze = 200);

// A whole error text the same way, with room for its own words around the
// input it shows.
std::string fehlerzeile(std::string_view text, std::size_t grenze = 1000);

}  // namespace ovrel
