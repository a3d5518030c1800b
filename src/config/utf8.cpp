#include "config/utf8.h"

#include <array>
#include <cstdint>

namespace ovrel {
namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when invalid.
std::size_t sequenz_laenge(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c == 0xE0) n = 3, lo = 0xA0;
  else if (c == 0xED) n = 3, hi = 0x9F;  // no surrogates
  else if (c >= 0xE1 && c <= 0xEF) n = 3;
  else if (c == 0xF0) n = 4, lo = 0x90;
  else if (c == 0xF4) n = 4, hi = 0x8F;
  else if (c >= 0xF1 && c <= 0xF3) n = 4;
  else return 0;
  if (s.size() < n) return 0;
  if (b(1) < lo || b(1) > hi) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  return n;
}

// The code point of a valid sequence of length n.
char32_t code_punkt(std::string_view s, std::size_t n) {
  auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  switch (n) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

bool ist_leerraum(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool utf8_gueltig(std::string_view text) {
  while (!text.empty()) {
    std::size_t n = sequenz_laenge(text);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

std::string utf8_ersetzt(std::string_view text) {
  std::string aus;
  aus.reserve(text.size());
  while (!text.empty()) {
    std::size_t n = sequenz_laenge(text);
    if (n == 0) {
      aus += "\xEF\xBF\xBD";
      n = 1;
    } else {
      aus.append(text.substr(0, n));
    }
    text.remove_prefix(n);
  }
  return aus;
}

std::expected<std::string, std::string> pfad_als_utf8(const std::filesystem::path& pfad) {
  const std::string& s = pfad.native();
  if (utf8_gueltig(s)) return s;
  return std::unexpected(utf8_ersetzt(s) + ": path contains invalid UTF-8 characters");
}

std::string_view leerraum_trimmen(std::string_view text) {
  // From the front: decode sequence by sequence.
  while (!text.empty()) {
    std::size_t n = sequenz_laenge(text);
    if (n == 0 || !ist_leerraum(code_punkt(text, n))) break;
    text.remove_prefix(n);
  }
  // From the back: find the start of the last sequence (at most 4 bytes back).
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    std::string_view letzte = text.substr(start);
    std::size_t n = sequenz_laenge(letzte);
    if (n != letzte.size() || !ist_leerraum(code_punkt(letzte, n))) break;
    text.remove_suffix(n);
  }
  return text;
}

}  // namespace ovrel
