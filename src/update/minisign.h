// Minisign public keys and signatures, checked with OpenSSL's Ed25519.
//
// A signature is trusted only when its key id equals the public key's, the
// Ed25519 signature verifies over the file (prehashed "ED": its BLAKE2b-512
// digest; legacy "Ed": the file itself), and the global signature verifies
// over the signature and the trusted comment. Keys and signatures come from
// outside (the update feed), so every field is checked before it is used.
// Pure and thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace ovrel {

struct MinisignSchluessel {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> ed25519{};
};

// Reads the text of a minisign public key file (an "untrusted comment:"
// line, then the Base64 key line) or the key line alone.
std::expected<MinisignSchluessel, std::string> minisign_schluessel_lesen(std::string_view text);

// Checks the text of a minisign signature file for `daten` and gives its
// trusted comment, which the signature covers. The failures are one-line
// texts for the user.
std::expected<std::string, std::string> minisign_pruefen(std::string_view daten, std::string_view signatur,
                                                  const MinisignSchluessel& schluessel);

}  // namespace ovrel
