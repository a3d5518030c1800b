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
#include <memory>
#include <span>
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

// The same check over data that arrives in pieces, its BLAKE2b-512 digest
// computed as they come, so the data never stands whole in memory. Only the
// prehashed form can be checked so: `beginnen` refuses a legacy signature
// (and every signature `minisign_pruefen` would refuse before looking at the
// data) before any piece is given. One thread at a time.
class MinisignPruefung {
 public:
  static std::expected<MinisignPruefung, std::string> beginnen(std::string_view signatur,
                                                               const MinisignSchluessel& schluessel);
  MinisignPruefung(MinisignPruefung&&) noexcept;
  MinisignPruefung& operator=(MinisignPruefung&&) noexcept;
  ~MinisignPruefung();

  // The next piece of the data.
  void weiter(std::span<const char> stueck);
  // The signed trusted comment when the data given so far is what was signed.
  std::expected<std::string, std::string> ende();

 private:
  struct Stand;
  explicit MinisignPruefung(std::unique_ptr<Stand> stand);
  std::unique_ptr<Stand> stand_;
};

}  // namespace ovrel
