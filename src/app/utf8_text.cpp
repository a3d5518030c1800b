#include "app/utf8_text.h"

#include <cstdint>

namespace ovrel {
namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is
// invalid; `stelle` is set to the bytes belonging to the maximal invalid
// subpart in that case (at least 1).
std::size_t sequenz(std::string_view s, std::size_t& stelle) {
  auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  std::uint8_t c = b(0);
  stelle = 1;
  if (c < 0x80) return 1;
  std::size_t n;
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < n; ++i) {
    if (i >= s.size()) return 0;
    std::uint8_t f = b(i);
    std::uint8_t l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
    if (f < l || f > h) return 0;
    stelle = i + 1;
  }
  return n;
}

}  // namespace

bool ist_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t stelle;
    std::size_t n = sequenz(bytes, stelle);
    if (n == 0) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

std::string utf8_ersetzen(std::string_view bytes) {
  std::string aus;
  aus.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t stelle;
    std::size_t n = sequenz(bytes, stelle);
    if (n == 0) {
      aus += "\xEF\xBF\xBD";
      bytes.remove_prefix(stelle);
    } else {
      aus.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    }
  }
  return aus;
}

std::string latin1_zu_utf8(std::string_view bytes) {
  std::string aus;
  aus.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<std::uint8_t>(ch);
    if (c < 0x80) {
      aus += ch;
    } else {
      aus += static_cast<char>(0xC0 | (c >> 6));
      aus += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return aus;
}

}  // namespace ovrel
