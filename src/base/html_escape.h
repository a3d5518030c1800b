// Escaping for the HTML pages and XML files Ovrel writes. Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace ovrel {

// Replaces & < > and " by their character entities; everything else,
// the apostrophe included, stays as it is. Never escapes twice.
std::string html_escape(std::string_view text);

}  // namespace ovrel
