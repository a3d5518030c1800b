#include "offload/hasher.h"

// The state layouts of XXH32 and XXH64, for the stripe loop below.
#define XXH_STATIC_LINKING_ONLY
#include <openssl/evp.h>
#include <xxh_x86dispatch.h>
#include <xxhash.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "offload/c4.h"

namespace ovrel {
namespace {

// Fetched once per process; fetching per file would cost a provider lookup.
const EVP_MD* evp_algorithmus(Pruefsumme art) {
  static const EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  static const EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  static const EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  static const EVP_MD* const sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
  switch (art) {
    case Pruefsumme::Md5: return md5;
    case Pruefsumme::Sha1: return sha1;
    case Pruefsumme::Sha256: return sha256;
    default: return sha512;
  }
}

std::string hex_zahl(std::uint64_t wert, int stellen) {
  char text[17];
  std::snprintf(text, sizeof text, "%0*llx", stellen, static_cast<unsigned long long>(wert));
  return text;
}

class EvpHasher final : public Hasher {
 public:
  EvpHasher(Pruefsumme art) : art_(art), ctx_(EVP_MD_CTX_new()) {
    // Without a digest context the set cannot keep its promise of a result.
    if (!ctx_ || !EVP_DigestInit_ex2(ctx_, evp_algorithmus(art), nullptr)) std::abort();
  }
  ~EvpHasher() override { EVP_MD_CTX_free(ctx_); }
  void fuettern(std::span<const std::byte> daten) override {
    EVP_DigestUpdate(ctx_, daten.data(), daten.size());
  }
  std::string abschliessen() override {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int laenge = 0;
    EVP_DigestFinal_ex(ctx_, digest, &laenge);
    if (art_ == Pruefsumme::C4) {
      Sha512Digest sha{};
      std::copy(digest, digest + sha.size(), sha.begin());
      return c4_text(sha);
    }
    return digest_hex({digest, laenge});
  }

 private:
  Pruefsumme art_;
  EVP_MD_CTX* ctx_;
};

// libxxhash's streaming update keeps its four lanes in the state in memory,
// which costs XXH32 and XXH64 more than 10 % against the one-shot call. The
// whole stripes in the middle of a block are run here with the lanes in
// registers; the library handles the partial stripes at both ends and the
// final value, so the results are the library's own.
static_assert(std::endian::native == std::endian::little);

template <typename Wort>
Wort lesen_le(const std::byte* p) {
  Wort w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Feeds `daten` to an XXH32 or XXH64 state: the library completes a partly
// filled stripe, our loop runs the whole stripes with the four lanes in
// registers, and the library takes the rest into its buffer.
template <typename Wort, Wort prime1, Wort prime2, int drehung, typename Zustand, typename Update,
          typename LaengeNachtragen>
void streifen_fuettern(Zustand* zustand, std::span<const std::byte> daten, Update update,
                       LaengeNachtragen laenge_nachtragen) {
  constexpr std::size_t streifen = 4 * sizeof(Wort);
  std::size_t anfang = zustand->memsize ? std::min(daten.size(), streifen - zustand->memsize) : 0;
  update(zustand, daten.data(), anfang);
  daten = daten.subspan(anfang);
  std::size_t mitte = zustand->memsize ? 0 : daten.size() / streifen * streifen;
  if (mitte > 0) {
    auto runde = [](Wort acc, Wort w) { return std::rotl(static_cast<Wort>(acc + w * prime2), drehung) * prime1; };
    Wort v0 = zustand->v[0], v1 = zustand->v[1], v2 = zustand->v[2], v3 = zustand->v[3];
    for (const std::byte *p = daten.data(), *ende = p + mitte; p < ende; p += streifen) {
      v0 = runde(v0, lesen_le<Wort>(p));
      v1 = runde(v1, lesen_le<Wort>(p + sizeof(Wort)));
      v2 = runde(v2, lesen_le<Wort>(p + 2 * sizeof(Wort)));
      v3 = runde(v3, lesen_le<Wort>(p + 3 * sizeof(Wort)));
    }
    zustand->v[0] = v0, zustand->v[1] = v1, zustand->v[2] = v2, zustand->v[3] = v3;
    laenge_nachtragen(zustand, mitte);
  }
  update(zustand, daten.data() + mitte, daten.size() - mitte);
}

class Xxh32Hasher final : public Hasher {
 public:
  Xxh32Hasher() : zustand_(XXH32_createState()) { XXH32_reset(zustand_, 0); }
  ~Xxh32Hasher() override { XXH32_freeState(zustand_); }
  void fuettern(std::span<const std::byte> daten) override {
    streifen_fuettern<std::uint32_t, 0x9E3779B1U, 0x85EBCA77U, 13>(
        zustand_, daten, XXH32_update, [](XXH32_state_t* z, std::size_t n) {
          z->total_len_32 += static_cast<XXH32_hash_t>(n);
          z->large_len = 1;
        });
  }
  std::string abschliessen() override { return hex_zahl(XXH32_digest(zustand_), 8); }

 private:
  XXH32_state_t* zustand_;
};

class Xxh64Hasher final : public Hasher {
 public:
  Xxh64Hasher() : zustand_(XXH64_createState()) { XXH64_reset(zustand_, 0); }
  ~Xxh64Hasher() override { XXH64_freeState(zustand_); }
  void fuettern(std::span<const std::byte> daten) override {
    streifen_fuettern<std::uint64_t, 0x9E3779B185EBCA87ULL, 0xC2B2AE3D27D4EB4FULL, 31>(
        zustand_, daten, XXH64_update, [](XXH64_state_t* z, std::size_t n) { z->total_len += n; });
  }
  std::string abschliessen() override { return hex_zahl(XXH64_digest(zustand_), 16); }

 private:
  XXH64_state_t* zustand_;
};

class Xxh128Hasher final : public Hasher {
 public:
  Xxh128Hasher() : zustand_(XXH3_createState()) { XXH3_128bits_reset(zustand_); }
  ~Xxh128Hasher() override { XXH3_freeState(zustand_); }
  void fuettern(std::span<const std::byte> daten) override {
    XXH3_128bits_update_dispatch(zustand_, daten.data(), daten.size());
  }
  std::string abschliessen() override {
    XXH128_hash_t h = XXH3_128bits_digest(zustand_);
    return hex_zahl(h.high64, 16) + hex_zahl(h.low64, 16);
  }

 private:
  XXH3_state_t* zustand_;
};

std::unique_ptr<Hasher> hasher_fuer(Pruefsumme art) {
  switch (art) {
    case Pruefsumme::Xxh32: return std::make_unique<Xxh32Hasher>();
    case Pruefsumme::Xxh64: return std::make_unique<Xxh64Hasher>();
    case Pruefsumme::Xxh128: return std::make_unique<Xxh128Hasher>();
    default: return std::make_unique<EvpHasher>(art);
  }
}

}  // namespace

Xxh3Strom::Xxh3Strom() : zustand_(XXH3_createState()) {
  XXH3_64bits_reset(static_cast<XXH3_state_t*>(zustand_));
}
Xxh3Strom::~Xxh3Strom() { XXH3_freeState(static_cast<XXH3_state_t*>(zustand_)); }
void Xxh3Strom::fuettern(std::span<const std::byte> daten) {
  XXH3_64bits_update_dispatch(static_cast<XXH3_state_t*>(zustand_), daten.data(), daten.size());
}
std::uint64_t Xxh3Strom::wert() const {
  return XXH3_64bits_digest(static_cast<const XXH3_state_t*>(zustand_));
}

HasherSatz hasher_anlegen(std::span<const Pruefsumme> algorithmen) {
  HasherSatz satz;
  satz.zustaende.reserve(algorithmen.size());
  for (Pruefsumme art : algorithmen) satz.zustaende.emplace_back(art, hasher_fuer(art));
  return satz;
}

void hasher_fuettern(HasherSatz& satz, std::span<const std::byte> daten) {
  for (auto& [art, hasher] : satz.zustaende) hasher->fuettern(daten);
}

std::vector<Pruefwert> hasher_abschliessen(HasherSatz&& satz) {
  std::vector<Pruefwert> werte;
  werte.reserve(satz.zustaende.size());
  for (auto& [art, hasher] : satz.zustaende) werte.emplace_back(art, hasher->abschliessen());
  satz.zustaende.clear();
  return werte;
}

}  // namespace ovrel
