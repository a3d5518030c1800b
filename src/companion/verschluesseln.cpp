/*
 * Seals bytes with ChaCha20-Poly1305 through OpenSSL's EVP interface. chacha20_poly1305 does the
 * raw AEAD with a key and nonce from the caller. verschluesseln decodes a hex key, draws a fresh
 * random nonce, seals, and packs nonce, ciphertext and tag into one Base64 text. Both check the
 * key length and the plaintext limit before any cipher work.
 */
#include "companion/verschluesseln.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

#include "companion/base64.h"
#include "companion/hex.h"

namespace ovrel {
namespace {

constexpr std::size_t nonce_laenge = 12;
constexpr std::size_t tag_laenge = 16;
// The cipher's limit: 2^32 blocks of 64 bytes, less the block of the Poly1305 key.
constexpr std::uint64_t klartext_grenze = 274'877'906'880ULL - 1;

// Deleter for unique_ptr, so the cipher context is freed on every early return.
struct KontextLoeschen {
  void operator()(EVP_CIPHER_CTX* k) const { EVP_CIPHER_CTX_free(k); }
};

}  // namespace

std::expected<Bytes, std::string> chacha20_poly1305(std::span<const std::uint8_t> schluessel,
                                                    std::span<const std::uint8_t> nonce,
                                                    std::span<const std::uint8_t> klartext,
                                                    std::span<const std::uint8_t> zusatz) {
  if (schluessel.size() != 32 || nonce.size() != nonce_laenge) return std::unexpected("Schlüssel");
  if (klartext.size() > klartext_grenze) return std::unexpected("Verschlüsseln");
  std::unique_ptr<EVP_CIPHER_CTX, KontextLoeschen> k(EVP_CIPHER_CTX_new());
  auto fehler = [] { return std::unexpected(std::string("Verschlüsseln")); };
  // The cipher comes first, then the 12-byte IV length, then key and nonce: the IV length has to
  // be set before the nonce is loaded.
  if (!k || EVP_EncryptInit_ex(k.get(), EVP_chacha20_poly1305(), nullptr, nullptr, nullptr) != 1) return fehler();
  if (EVP_CIPHER_CTX_ctrl(k.get(), EVP_CTRL_AEAD_SET_IVLEN, nonce_laenge, nullptr) != 1) return fehler();
  if (EVP_EncryptInit_ex(k.get(), nullptr, nullptr, schluessel.data(), nonce.data()) != 1) return fehler();
  int n = 0;
  // Associated data goes in with a null output buffer and must come before the plaintext; empty
  // associated data is skipped.
  if (!zusatz.empty() &&
      EVP_EncryptUpdate(k.get(), nullptr, &n, zusatz.data(), static_cast<int>(zusatz.size())) != 1)
    return fehler();
  // Room for the ciphertext plus the tag: 5 bytes of plaintext give 21 bytes.
  Bytes aus(klartext.size() + tag_laenge);
  std::size_t fertig = 0;
  while (fertig < klartext.size()) {
    // EVP takes int lengths: feed large plaintexts in pieces.
    int stueck = static_cast<int>(std::min<std::size_t>(klartext.size() - fertig, INT_MAX / 2));
    if (EVP_EncryptUpdate(k.get(), aus.data() + fertig, &n, klartext.data() + fertig, stueck) != 1) return fehler();
    // Advances by the count EVP reports, which for this stream cipher equals the piece length.
    fertig += static_cast<std::size_t>(n);
  }
  if (EVP_EncryptFinal_ex(k.get(), aus.data() + fertig, &n) != 1) return fehler();
  // The tag goes into the 16 bytes right after the ciphertext.
  if (EVP_CIPHER_CTX_ctrl(k.get(), EVP_CTRL_AEAD_GET_TAG, tag_laenge, aus.data() + klartext.size()) != 1)
    return fehler();
  return aus;
}

std::expected<std::string, std::string> verschluesseln(std::string_view schluessel_text,
                                                       std::span<const std::uint8_t> klartext, Zufall& zufall) {
  Bytes schluessel = hex_dekodieren(schluessel_text);
  if (schluessel.size() != 32) return std::unexpected("Schlüssel");
  if (klartext.size() > klartext_grenze) return std::unexpected("Verschlüsseln");
  auto nonce = zufall.bytes(nonce_laenge);
  if (!nonce) return std::unexpected(nonce.error());
  // Refuses a random source that returns a different count than was asked for.
  if (nonce->size() != nonce_laenge) return std::unexpected("Zufallszahlen");
  auto versiegelt = chacha20_poly1305(schluessel, *nonce, klartext);
  if (!versiegelt) return std::unexpected(versiegelt.error());
  // The layout is nonce, ciphertext, tag: 5 plaintext bytes give 12 + 5 + 16 = 33 bytes, or 44
  // Base64 characters.
  Bytes alles = std::move(*nonce);
  alles.insert(alles.end(), versiegelt->begin(), versiegelt->end());
  return base64_text(alles);
}

std::expected<std::string, std::string> verschluesseln(std::string_view schluessel_text, std::string_view klartext,
                                                       Zufall& zufall) {
  // Views the characters as bytes without copying.
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(klartext.data()), klartext.size());
  return verschluesseln(schluessel_text, bytes, zufall);
}

}  // namespace ovrel
