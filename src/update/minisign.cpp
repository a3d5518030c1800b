/*
 * Reads minisign public keys and signature files and checks signatures with OpenSSL's Ed25519.
 * `signatur_lesen` parses a signature file and matches its key id before any data is touched.
 * `minisign_pruefen` then hashes the whole data when the signature is prehashed. MinisignPruefung
 * instead feeds pieces into a BLAKE2b-512 digest between `beginnen` and `ende`. Both paths finish
 * in `abschliessen`, which verifies the data signature, then the global signature, and returns the
 * trusted comment.
 */
#include "update/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "base/base64.h"

namespace ovrel {
namespace {

constexpr std::string_view kommentar_kopf = "untrusted comment:";
constexpr std::string_view vertraut_kopf = "trusted comment: ";
constexpr std::string_view unlesbar = "The update's signature can't be read";
constexpr std::string_view ungueltig = "The update's signature does not verify – it was not installed";

// Strips a trailing '\r' so CRLF files read the same. Interior empty lines are kept, so line
// indexes stay fixed. A final newline adds no empty last line: "a\r\nb\n" gives {"a", "b"}.
std::vector<std::string_view> zeilen(std::string_view text) {
  std::vector<std::string_view> aus;
  while (!text.empty()) {
    auto ende = text.find('\n');
    auto zeile = text.substr(0, ende);
    if (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
    aus.push_back(zeile);
    if (ende == std::string_view::npos) break;
    text.remove_prefix(ende + 1);
  }
  return aus;
}

const unsigned char* roh(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

struct PkeyLoescher {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdLoescher {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// The key is built from the 32 raw bytes. Ed25519 takes no separate digest, hence the null digest
// and the one-shot DigestVerify. Any OpenSSL failure returns false, which callers treat as a
// signature that does not verify.
bool ed25519_pruefen(const MinisignSchluessel& schluessel, std::string_view signatur, std::string_view nachricht) {
  std::unique_ptr<EVP_PKEY, PkeyLoescher> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, schluessel.ed25519.data(), schluessel.ed25519.size()));
  std::unique_ptr<EVP_MD_CTX, MdLoescher> ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx) return false;
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), roh(signatur), signatur.size(), roh(nachricht), nachricht.size()) == 1;
}

// Yields nullopt when OpenSSL fails or reports a length other than 64 bytes.
std::optional<std::string> blake2b512(std::string_view daten) {
  std::string digest(64, '\0');
  unsigned int laenge = 0;
  if (EVP_Digest(daten.data(), daten.size(), reinterpret_cast<unsigned char*>(digest.data()), &laenge,
                 EVP_blake2b512(), nullptr) != 1 ||
      laenge != 64)
    return std::nullopt;
  return digest;
}

// A signature file's parts, read and matched to the key before any data is looked at.
struct Signatur {
  // False for the legacy "Ed" form, which signs the data itself.
  bool vorab = true;          // "ED": over the data's BLAKE2b-512 digest
  std::string ed_signatur;    // 64 bytes
  std::string global;         // 64 bytes
  std::string vertraut;       // the trusted comment
};

std::expected<Signatur, std::string> signatur_lesen(std::string_view text, const MinisignSchluessel& schluessel) {
  auto z = zeilen(text);
  if (z.size() < 4 || !z[0].starts_with(kommentar_kopf) || !z[2].starts_with(vertraut_kopf))
    return std::unexpected(std::string(unlesbar));
  auto sig = base64_lesen(z[1]);
  auto global = base64_lesen(z[3]);
  // 74 bytes are 2 algorithm bytes, 8 key-id bytes and a 64-byte Ed25519 signature.
  if (!sig || sig->size() != 74 || !global || global->size() != 64) return std::unexpected(std::string(unlesbar));

  std::string_view algorithmus(sig->data(), 2);
  if (algorithmus != "Ed" && algorithmus != "ED") return std::unexpected(std::string(unlesbar));
  // Compares the 8 key-id bytes at offset 2 with the key's id. A mismatch gets its own message
  // rather than the generic unreadable one.
  if (!std::equal(schluessel.id.begin(), schluessel.id.end(), roh(*sig) + 2))
    return std::unexpected("The update is signed with another key than ovrel's – it was not installed");
  // Offset 10 skips the algorithm and the key id. The trusted comment is what follows the "trusted
  // comment: " prefix.
  return Signatur{algorithmus == "ED", sig->substr(10, 64), std::move(*global),
                  std::string(z[2].substr(vertraut_kopf.size()))};
}

// The last step of both checks: the signature over `nachricht` (the data or
// its digest), then the global signature over it and the trusted comment.
std::expected<std::string, std::string> abschliessen(const Signatur& s, const MinisignSchluessel& schluessel,
                                                     std::string_view nachricht) {
  if (!ed25519_pruefen(schluessel, s.ed_signatur, nachricht)) return std::unexpected(std::string(ungueltig));
  // The global signature covers the 64 raw signature bytes followed by the trusted comment. A
  // changed comment therefore fails here even when the data signature holds.
  if (!ed25519_pruefen(schluessel, s.global, s.ed_signatur + s.vertraut))
    return std::unexpected(std::string(ungueltig));
  return s.vertraut;
}

}  // namespace

std::expected<MinisignSchluessel, std::string> minisign_schluessel_lesen(std::string_view text) {
  auto z = zeilen(text);
  std::size_t i = 0;
  // The "untrusted comment:" line is optional, so the key line is at index 0 or 1.
  if (!z.empty() && z[0].starts_with(kommentar_kopf)) i = 1;
  auto roh_schluessel = i < z.size() ? base64_lesen(z[i]) : std::nullopt;
  // 42 bytes are "Ed", an 8-byte key id and a 32-byte Ed25519 public key.
  if (!roh_schluessel || roh_schluessel->size() != 42 || !roh_schluessel->starts_with("Ed"))
    return std::unexpected("The updater's public key is not a minisign public key");
  MinisignSchluessel s;
  std::copy_n(roh_schluessel->begin() + 2, 8, s.id.begin());
  std::copy_n(roh_schluessel->begin() + 10, 32, s.ed25519.begin());
  return s;
}

std::expected<std::string, std::string> minisign_pruefen(std::string_view daten, std::string_view signatur,
                                                  const MinisignSchluessel& schluessel) {
  auto s = signatur_lesen(signatur, schluessel);
  if (!s) return std::unexpected(s.error());
  std::optional<std::string> vorab;
  if (s->vorab) {
    vorab = blake2b512(daten);
    if (!vorab) return std::unexpected(std::string(ungueltig));
  }
  // A prehashed signature is checked over the 64-byte digest, a legacy one over the data itself.
  return abschliessen(*s, schluessel, vorab ? std::string_view(*vorab) : daten);
}

struct MinisignPruefung::Stand {
  Signatur signatur;
  MinisignSchluessel schluessel;
  std::unique_ptr<EVP_MD_CTX, MdLoescher> digest;
  bool fehler = false;
};

MinisignPruefung::MinisignPruefung(std::unique_ptr<Stand> stand) : stand_(std::move(stand)) {}
MinisignPruefung::MinisignPruefung(MinisignPruefung&&) noexcept = default;
MinisignPruefung& MinisignPruefung::operator=(MinisignPruefung&&) noexcept = default;
MinisignPruefung::~MinisignPruefung() = default;

std::expected<MinisignPruefung, std::string> MinisignPruefung::beginnen(std::string_view signatur,
                                                                        const MinisignSchluessel& schluessel) {
  auto s = signatur_lesen(signatur, schluessel);
  if (!s) return std::unexpected(s.error());
  if (!s->vorab)
    return std::unexpected(
        "The update is signed in minisign's legacy form, which ovrel doesn't take – it was not installed");
  // The key is copied into the state, so the check does not depend on the caller's key object
  // staying alive.
  auto stand = std::make_unique<Stand>(Stand{std::move(*s), schluessel, {}, false});
  stand->digest.reset(EVP_MD_CTX_new());
  if (!stand->digest || EVP_DigestInit_ex(stand->digest.get(), EVP_blake2b512(), nullptr) != 1)
    return std::unexpected(std::string(ungueltig));
  return MinisignPruefung(std::move(stand));
}

// After a failed update, later pieces are skipped and the failure shows up only in `ende`.
void MinisignPruefung::weiter(std::span<const char> stueck) {
  if (!stand_->fehler && EVP_DigestUpdate(stand_->digest.get(), stueck.data(), stueck.size()) != 1)
    stand_->fehler = true;
}

std::expected<std::string, std::string> MinisignPruefung::ende() {
  std::string digest(64, '\0');
  unsigned int laenge = 0;
  if (stand_->fehler ||
      EVP_DigestFinal_ex(stand_->digest.get(), reinterpret_cast<unsigned char*>(digest.data()), &laenge) != 1 ||
      laenge != 64)
    return std::unexpected(std::string(ungueltig));
  // Afterwards a second `ende` fails as not verifying, and any further `weiter` is ignored.
  stand_->fehler = true;  // a digest is finished once
  return abschliessen(stand_->signatur, stand_->schluessel, digest);
}

}  // namespace ovrel
