// Base64 in the standard alphabet with "=" padding and no line breaks, for
// data URLs in the HTML pages. Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace ovrel {

std::string base64(std::string_view bytes);

}  // namespace ovrel
