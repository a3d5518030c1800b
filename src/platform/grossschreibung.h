// Upper-casing with the full Unicode case mappings ("ß" becomes "SS").
// Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace ovrel {

// `text` in upper case; invalid UTF-8 bytes become U+FFFD first.
std::string unicode_gross(std::string_view text);

}  // namespace ovrel
