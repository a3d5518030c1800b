/*
 * Trims chosen characters off both ends of a UTF-8 text. It decodes whole code points from the
 * front and steps back one code point at a time from the back.
 */
#include "ordner/text.h"

#include <cstddef>

#include "base/utf8.h"

namespace ovrel {
namespace {

// Start of the code point that ends just before `ende`.
std::size_t zeichenanfang_vor(std::string_view t, std::size_t ende) {
  // At most three continuation bytes are stepped over, the most one UTF-8 character has.
  std::size_t i = ende - 1;
  while (i > 0 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80 && ende - i < 4) --i;
  return i;
}

template <class Pred>
std::string_view trimmen(std::string_view t, Pred weg, bool anfang = true, bool ende = true) {
  std::size_t a = 0;
  while (anfang && a < t.size()) {
    auto z = utf8_zeichen(t.substr(a));
    if (!z.laenge || !weg(z.wert)) break;
    a += z.laenge;
  }
  std::size_t e = t.size();
  while (ende && e > a) {
    std::size_t s = zeichenanfang_vor(t, e);
    auto z = utf8_zeichen(t.substr(s));
    // Bytes that do not decode to one character ending exactly at e stop the trim, so malformed
    // text keeps its edges.
    if (!z.laenge || s + z.laenge != e || !weg(z.wert)) break;
    e = s;
  }
  return t.substr(a, e - a);
}

}  // namespace

std::string_view ebenenrand_trimmen(std::string_view text, Rand rand) {
  return trimmen(
      text, [](char32_t c) { return ist_leerraum(c) || c == '_' || c == '-' || c == '.'; },
      rand != Rand::ende, rand != Rand::anfang);
}

}  // namespace ovrel
