#include "base/base64.h"

#include <cstdint>

namespace ovrel {

std::string base64(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string aus;
  aus.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16 | static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                      static_cast<std::uint8_t>(bytes[i + 2]);
    aus += alphabet[n >> 18 & 63];
    aus += alphabet[n >> 12 & 63];
    aus += alphabet[n >> 6 & 63];
    aus += alphabet[n & 63];
  }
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

}  // namespace ovrel
