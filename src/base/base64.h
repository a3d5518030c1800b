// Base64 in the standard alphabet with "=" padding and no line breaks: written
// for data URLs in the HTML pages, read strictly for minisign keys and
// signatures. Pure and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovrel {

std::string base64(std::string_view bytes);

// The decoded bytes, or std::nullopt for a length that is not a multiple of
// four, a character outside the alphabet, padding anywhere but at the end, or
// padding bits that are not zero.
std::optional<std::string> base64_lesen(std::string_view text);

}  // namespace ovrel
