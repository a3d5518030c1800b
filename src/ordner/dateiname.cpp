/*
 * Turns user and device text into one path component. Forbidden and control bytes become "-", and
 * the result is cut to 255 bytes at a UTF-8 boundary. Folder levels are then edge-trimmed and
 * never left empty.
 */
#include "ordner/dateiname.h"

#include <algorithm>

#include "base/utf8.h"
#include "ordner/text.h"

namespace ovrel {
namespace {

bool ist_verboten(char c) {
  switch (c) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return true;
    default:
      return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  }
}

}  // namespace

void auf_laenge_kuerzen(std::string& s, std::size_t max) {
  if (s.size() <= max) return;
  // When s[max] is a continuation byte, the character straddles the cut, so the end backs up to
  // its lead byte: "abcé" (5 bytes) cut to 4 ends at 3, giving "abc".
  std::size_t ende = max;
  while (ende > 0 && (static_cast<unsigned char>(s[ende]) & 0xC0) == 0x80) --ende;
  s.resize(ende);
}

std::string zeichen_ersetzen(std::string_view text) {
  std::string aus;
  aus.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // C1 control characters U+0080..U+009F arrive as C2 80..C2 9F.
    if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // The two-byte C1 sequence becomes a single "-", so the output is one byte shorter for each
      // such pair.
      aus += '-';
      ++i;
      continue;
    }
    aus += ist_verboten(c) ? '-' : c;
  }
  return aus;
}

std::string dateiname_saeubern(std::string_view text) {
  std::string aus = zeichen_ersetzen(text);
  auf_laenge_kuerzen(aus, max_namenslaenge);
  return aus;
}

std::string ordnername_saeubern(std::string_view text) {
  std::string sauber = dateiname_saeubern(text);
  // Trimming runs after the 255-byte cut. A name of only dots, dashes or spaces, such as "...",
  // trims to nothing and becomes "-".
  std::string aus(ebenenrand_trimmen(sauber));
  return aus.empty() ? "-" : aus;
}

std::string produktionsname_als_ordner(std::string_view production) {
  std::string aus = dateiname_saeubern(leerraum_trimmen(production));
  // Only an exact "." or ".." is rewritten, to "-" or "--"; ".x" stays as it is.
  if (aus == "." || aus == "..") std::ranges::replace(aus, '.', '-');
  return aus;
}

}  // namespace ovrel
