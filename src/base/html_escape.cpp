/*
 * Both escapers share one byte-wise pass that differs only in whether the quotation mark becomes
 * an entity. UTF-8 sequences pass through untouched, since none of their bytes is one of the
 * replaced characters.
 */
#include "base/html_escape.h"

namespace ovrel {
namespace {

std::string escapen(std::string_view text, bool anfuehrungszeichen) {
  std::string aus;
  aus.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': aus += "&amp;"; break;
      case '<': aus += "&lt;"; break;
      case '>': aus += "&gt;"; break;
      case '"':
        if (anfuehrungszeichen) {
          aus += "&quot;";
          break;
        }
        // With quotes left alone, '"' falls through and is copied unchanged.
        [[fallthrough]];
      default: aus += c;
    }
  }
  return aus;
}

}  // namespace

std::string html_escape(std::string_view text) { return escapen(text, true); }

std::string html_escape_kurz(std::string_view text) { return escapen(text, false); }

std::string zeichen_ersetzen(std::string_view text, char zeichen, std::string_view ersatz) {
  std::string aus;
  aus.reserve(text.size());
  for (char c : text) {
    if (c == zeichen) {
      aus += ersatz;
    } else {
      aus += c;
    }
  }
  return aus;
}

}  // namespace ovrel
