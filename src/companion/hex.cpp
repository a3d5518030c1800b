/*
 * Converts between bytes and hexadecimal text and checks that a text is lower-case hex of a given
 * length.
 */
#include "companion/hex.h"

namespace ovrel {
namespace {

// -1 marks a character that is not a hex digit.
int ziffer_wert(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string hex_text(std::span<const std::uint8_t> bytes) {
  static constexpr char ziffern[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text += ziffern[b >> 4];
    text += ziffern[b & 0x0F];
  }
  return text;
}

Bytes hex_dekodieren(std::string_view text) {
  Bytes bytes;
  bytes.reserve(text.size() / 2);
  // The loop stops before a last single character, so "abc" gives the one byte 0xab.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    int hoch = ziffer_wert(text[i]);
    int tief = ziffer_wert(text[i + 1]);
    if (hoch >= 0 && tief >= 0) bytes.push_back(static_cast<std::uint8_t>(hoch << 4 | tief));
  }
  return bytes;
}

bool ist_hex_klein(std::string_view text, std::size_t laenge) {
  if (text.size() != laenge) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace ovrel
