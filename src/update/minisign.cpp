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

bool ed25519_pruefen(const MinisignSchluessel& schluessel, std::string_view signatur, std::string_view nachricht) {
  std::unique_ptr<EVP_PKEY, PkeyLoescher> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, schluessel.ed25519.data(), schluessel.ed25519.size()));
  std::unique_ptr<EVP_MD_CTX, MdLoescher> ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx) return false;
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), roh(signatur), signatur.size(), roh(nachricht), nachricht.size()) == 1;
}

std::optional<std::string> blake2b512(std::string_view daten) {
  std::string digest(64, '\0');
  unsigned int laenge = 0;
  if (EVP_Digest(daten.data(), daten.size(), reinterpret_cast<unsigned char*>(digest.data()), &laenge,
                 EVP_blake2b512(), nullptr) != 1 ||
      laenge != 64)
    return std::nullopt;
  return digest;
}

}  // namespace

std::expected<MinisignSchluessel, std::string> minisign_schluessel_lesen(std::string_view text) {
  auto z = zeilen(text);
  std::size_t i = 0;
  if (!z.empty() && z[0].starts_with(kommentar_kopf)) i = 1;
  auto roh_schluessel = i < z.size() ? base64_lesen(z[i]) : std::nullopt;
  if (!roh_schluessel || roh_schluessel->size() != 42 || !roh_schluessel->starts_with("Ed"))
    return std::unexpected("The updater's public key is not a minisign public key");
  MinisignSchluessel s;
  std::copy_n(roh_schluessel->begin() + 2, 8, s.id.begin());
  std::copy_n(roh_schluessel->begin() + 10, 32, s.ed25519.begin());
  return s;
}

std::expected<std::string, std::string> minisign_pruefen(std::string_view daten, std::string_view signatur,
                                                  const MinisignSchluessel& schluessel) {
  auto z = zeilen(signatur);
  if (z.size() < 4 || !z[0].starts_with(kommentar_kopf) || !z[2].starts_with(vertraut_kopf))
    return std::unexpected(std::string(unlesbar));
  auto sig = base64_lesen(z[1]);
  auto global = base64_lesen(z[3]);
  if (!sig || sig->size() != 74 || !global || global->size() != 64) return std::unexpected(std::string(unlesbar));

  std::string_view algorithmus(sig->data(), 2);
  if (algorithmus != "Ed" && algorithmus != "ED") return std::unexpected(std::string(unlesbar));
  if (!std::equal(schluessel.id.begin(), schluessel.id.end(), roh(*sig) + 2))
    return std::unexpected("The update is signed with another key than ovrel's – it was not installed");

  std::string_view ed_signatur(sig->data() + 10, 64);
  std::optional<std::string> vorab;
  if (algorithmus == "ED") {
    vorab = blake2b512(daten);
    if (!vorab) return std::unexpected(std::string(ungueltig));
  }
  if (!ed25519_pruefen(schluessel, ed_signatur, vorab ? std::string_view(*vorab) : daten))
    return std::unexpected(std::string(ungueltig));

  std::string global_nachricht(ed_signatur);
  global_nachricht += z[2].substr(vertraut_kopf.size());
  if (!ed25519_pruefen(schluessel, *global, global_nachricht)) return std::unexpected(std::string(ungueltig));
  return std::string(z[2].substr(vertraut_kopf.size()));
}

}  // namespace ovrel
