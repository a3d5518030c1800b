// Turning bytes of unknown origin (volume labels, file names, chunk bodies)
// into valid UTF-8 text. Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace ovrel {

// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or code
// points above U+10FFFF).
bool ist_utf8(std::string_view bytes);

// `bytes` decoded as UTF-8 with every invalid sequence replaced by U+FFFD
// (one replacement per maximal invalid subpart).
std::string utf8_ersetzen(std::string_view bytes);

// `bytes` read as ISO 8859-1 (each byte the character of the same code),
// written as UTF-8.
std::string latin1_zu_utf8(std::string_view bytes);

}  // namespace ovrel
