// Escaping for the HTML pages and XML files ovrel writes, and the one-character
// replacement they are built from. Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace ovrel {

// Replaces & < > and " by their character entities; everything else,
// the apostrophe included, stays as it is. Never escapes twice.
std::string html_escape(std::string_view text);

// Replaces & < > only: for element content of the card-log page, where quotes
// may stay as they are.
std::string html_escape_kurz(std::string_view text);

// `text` with `ersatz` in place of every `zeichen`, in one pass; the inserted
// text is not scanned again.
std::string zeichen_ersetzen(std::string_view text, char zeichen, std::string_view ersatz);

}  // namespace ovrel
