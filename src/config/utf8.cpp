/*
 * Trims Unicode white space from both ends of a text by matching it against the UTF-8 bytes of
 * every White_Space character. Also turns a path into UTF-8 text, or into an error that shows the
 * path with its bad bytes replaced.
 */
#include "config/utf8.h"

#include <array>

namespace ovrel {
namespace {

// Every character with the White_Space property, as its UTF-8 bytes.
constexpr std::array<std::string_view, 25> leerzeichen = {
    "\t",           "\n",           "\v",           "\f",           "\r",
    " ",            "\u0085",       "\u00A0",       "\u1680",       "\u2000",
    "\u2001",       "\u2002",       "\u2003",       "\u2004",       "\u2005",
    "\u2006",       "\u2007",       "\u2008",       "\u2009",       "\u200A",
    "\u2028",       "\u2029",       "\u202F",       "\u205F",       "\u3000",
};

// Length of the white-space character that `text` starts or ends with, or 0.
std::size_t vorne(std::string_view text) {
  // No single-byte entry is the first byte of a multibyte one, so the first match is the only
  // match.
  for (std::string_view z : leerzeichen)
    if (text.starts_with(z)) return z.size();
  return 0;
}

std::size_t hinten(std::string_view text) {
  for (std::string_view z : leerzeichen)
    if (text.ends_with(z)) return z.size();
  return 0;
}

}  // namespace

std::expected<std::string, std::string> pfad_als_utf8(const std::filesystem::path& pfad) {
  const std::string& s = pfad.native();
  // Valid text is returned unchanged.
  if (utf8_gueltig(s)) return s;
  return std::unexpected(utf8_ersetzt(s) + ": path contains invalid UTF-8 characters");
}

std::string_view leerraum_trimmen(std::string_view text) {
  while (std::size_t n = vorne(text)) text.remove_prefix(n);
  while (std::size_t n = hinten(text)) text.remove_suffix(n);
  return text;
}

}  // namespace ovrel
