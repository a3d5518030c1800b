#include "ordner/text.h"

#include <cstddef>
#include <optional>

namespace ovrel {
namespace {

struct Zeichen {
  char32_t wert;
  std::size_t laenge;
};

// Decodes the code point starting at `i`; none for an invalid sequence.
std::optional<Zeichen> dekodieren(std::string_view t, std::size_t i) {
  auto b = static_cast<unsigned char>(t[i]);
  if (b < 0x80) return Zeichen{b, 1};
  std::size_t n = 0;
  char32_t wert = 0;
  char32_t minimum = 0;
  if ((b & 0xE0) == 0xC0) { n = 2; wert = b & 0x1F; minimum = 0x80; }
  else if ((b & 0xF0) == 0xE0) { n = 3; wert = b & 0x0F; minimum = 0x800; }
  else if ((b & 0xF8) == 0xF0) { n = 4; wert = b & 0x07; minimum = 0x10000; }
  else return std::nullopt;
  if (i + n > t.size()) return std::nullopt;
  for (std::size_t k = 1; k < n; ++k) {
    auto f = static_cast<unsigned char>(t[i + k]);
    if ((f & 0xC0) != 0x80) return std::nullopt;
    wert = (wert << 6) | (f & 0x3F);
  }
  if (wert < minimum || wert > 0x10FFFF || (wert >= 0xD800 && wert <= 0xDFFF)) return std::nullopt;
  return Zeichen{wert, n};
}

// Start of the code point that ends just before `ende`.
std::size_t zeichenanfang_vor(std::string_view t, std::size_t ende) {
  std::size_t i = ende - 1;
  while (i > 0 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80 && ende - i < 4) --i;
  return i;
}

template <class Pred>
std::string_view trimmen(std::string_view t, Pred weg, bool anfang = true, bool ende = true) {
  std::size_t a = 0;
  while (anfang && a < t.size()) {
    auto z = dekodieren(t, a);
    if (!z || !weg(z->wert)) break;
    a += z->laenge;
  }
  std::size_t e = t.size();
  while (ende && e > a) {
    std::size_t s = zeichenanfang_vor(t, e);
    auto z = dekodieren(t, s);
    if (!z || s + z->laenge != e || !weg(z->wert)) break;
    e = s;
  }
  return t.substr(a, e - a);
}

}  // namespace

bool ist_leerraum(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view ebenenrand_trimmen(std::string_view text, Rand rand) {
  return trimmen(
      text, [](char32_t c) { return ist_leerraum(c) || c == '_' || c == '-' || c == '.'; },
      rand != Rand::ende, rand != Rand::anfang);
}

}  // namespace ovrel
