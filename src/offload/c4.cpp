/*
 * Writes bytes as hexadecimal and makes C4 ids. `c4_id` hashes with OpenSSL's SHA-512, and
 * `c4_text` writes the 64-byte digest in base58 behind "c4".
 */
#include "offload/c4.h"

#include <openssl/evp.h>

#include <algorithm>

namespace ovrel {

std::string digest_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char ziffern[] = "0123456789abcdef";
  std::string aus;
  aus.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    aus += ziffern[b >> 4];
    aus += ziffern[b & 0x0f];
  }
  return aus;
}

std::string c4_text(const Sha512Digest& digest) {
  static constexpr char alphabet[] =
      "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  // Long division of the 512-bit big-endian number by 58, digit by digit.
  Sha512Digest zahl = digest;
  std::string ziffern;
  ziffern.reserve(88);
  auto ist_null = [&] {
    return std::all_of(zahl.begin(), zahl.end(), [](std::uint8_t b) { return b == 0; });
  };
  while (!ist_null()) {
    unsigned rest = 0;
    for (auto& b : zahl) {
      // `rest` is below 58, so `wert` stays below 58 * 256 and each quotient fits in a byte.
      unsigned wert = (rest << 8) | b;
      b = static_cast<std::uint8_t>(wert / 58);
      rest = wert % 58;
    }
    ziffern += alphabet[rest];
  }
  while (ziffern.size() < 88) ziffern += '1';
  // Division yields the least significant digit first.
  std::reverse(ziffern.begin(), ziffern.end());
  return "c4" + ziffern;
}

std::string c4_id(std::string_view bytes) {
  Sha512Digest digest{};
  unsigned int laenge = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &laenge, EVP_sha512(), nullptr);
  return c4_text(digest);
}

}  // namespace ovrel
