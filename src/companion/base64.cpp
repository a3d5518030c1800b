/*
 * A single routine encodes bytes as Base64; each public function only chooses the alphabet and
 * whether to pad.
 */
#include "companion/base64.h"

namespace ovrel {
namespace {

std::string kodieren(std::span<const std::uint8_t> bytes, const char* alphabet, bool auffuellen) {
  std::string text;
  // Four characters for each started group of three bytes: 5 bytes reserve 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, read as four 6-bit indices from the highest bits down.
    std::uint32_t n = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) text += alphabet[(n >> s) & 0x3F];
  }
  // A tail of 1 or 2 bytes gives 2 or 3 characters, followed by 2 or 1 "=" when padding.
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
    text += alphabet[(n >> 18) & 0x3F];
    text += alphabet[(n >> 12) & 0x3F];
    if (rest == 2) text += alphabet[(n >> 6) & 0x3F];
    if (auffuellen) text.append(3 - rest, '=');
  }
  return text;
}

}  // namespace

std::string base64_text(std::span<const std::uint8_t> bytes) {
  return kodieren(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", true);
}

std::string base64_url_text(std::span<const std::uint8_t> bytes) {
  return kodieren(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", false);
}

}  // namespace ovrel
