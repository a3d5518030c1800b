/*
 * Encodes three bytes as four alphabet characters, padding a short tail with "=". Decodes
 * strictly, rejecting bad lengths, foreign characters and nonzero padding bits.
 */
#include "base/base64.h"

#include <cstdint>

namespace ovrel {

std::string base64(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string aus;
  aus.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The three bytes form 24 bits; each 6-bit group indexes the alphabet.
    std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16 | static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                      static_cast<std::uint8_t>(bytes[i + 2]);
    aus += alphabet[n >> 18 & 63];
    aus += alphabet[n >> 12 & 63];
    aus += alphabet[n >> 6 & 63];
    aus += alphabet[n & 63];
  }
  // A tail of one byte gives two characters and "==", a tail of two gives three and "=", as "M"
  // gives "TQ==".
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    aus += alphabet[n >> 18 & 63];
    aus += alphabet[n >> 12 & 63];
    aus += rest == 2 ? alphabet[n >> 6 & 63] : '=';
    aus += '=';
  }
  return aus;
}

namespace {

int zeichenwert(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> base64_lesen(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t polster = 0;
  // Counts at most the two final "="; an "=" anywhere else has no `zeichenwert` and fails.
  if (!text.empty() && text.back() == '=') polster = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  std::string aus;
  aus.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool letzter = i + 4 == text.size();
    std::uint32_t block = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      // Padding positions count as zero bits.
      bool ist_polster = letzter && j >= 4 - polster;
      int w = ist_polster ? 0 : zeichenwert(text[i + j]);
      if (w < 0) return std::nullopt;
      block = block << 6 | static_cast<std::uint32_t>(w);
    }
    std::size_t bytes = letzter ? 3 - polster : 3;
    // The bits of the last real character that no output byte takes must be zero: "TQ==" passes,
    // "TR==" fails.
    if (letzter && polster > 0 && (block & ((1u << (8 * polster)) - 1)) != 0) return std::nullopt;
    // Bytes are taken from the top of the 24-bit block down.
    for (std::size_t b = 0; b < bytes; ++b) aus.push_back(static_cast<char>(block >> (16 - 8 * b) & 0xff));
  }
  return aus;
}

}  // namespace ovrel
