/*
 * Cheap content fingerprints and copy checks. A fingerprint is XXH3 over a file's first 4096
 * bytes, plus its last 4096 when it holds more than 8192. `FingerabdruckStrom` builds the same
 * value from bytes streamed through it. `kopie_passt` and `kopie_gleich` compare a copy with its
 * source, cheaply or byte by byte. `neue_dateien_finden` matches earlier runs against a card by
 * paths, sizes and fingerprints.
 */
#include "offload/fingerabdruck.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "offload/hasher.h"
#include "offload/dateilauf.h"
#include "offload/kartenlauf.h"
#include "offload/lesemass.h"
#include "offload/pruefsumme.h"

namespace ovrel {
namespace {

namespace fsys = std::filesystem;

constexpr std::size_t stueck = 4096;

// (relative path, size) of every file of `ordner` whose size can be read, in
// walk order.
std::vector<std::pair<fsys::path, std::uint64_t>> dateien_mit_groesse(const Dateiliste& ordner) {
  std::vector<std::pair<fsys::path, std::uint64_t>> liste;
  for (std::size_t i = 0; i < ordner.dateien.size(); ++i)
    if (const auto& st = ordner.status[i]) liste.emplace_back(ordner.dateien[i].lexically_relative(ordner.ordner), st->groesse);
  return liste;
}

}  // namespace

std::uint64_t fingerabdruck(const fsys::path& pfad, Dateisystem& fs) {
  if (auto wert = fingerabdruck_lesen(pfad, fs)) return *wert;
  // A file that can't be opened gets the XXH3 of no bytes, the value an empty file has.
  return Xxh3Strom().wert();
}

std::optional<std::uint64_t> fingerabdruck_lesen(const fsys::path& pfad, Dateisystem& fs) {
  Xxh3Strom xxh3;
  auto datei = fs.lesen_oeffnen(pfad);
  if (!datei) return std::nullopt;
  // Two small reads: the system reads nothing ahead of them, which on a card
  // of small files would read most of each file now and again for its copy.
  (*datei)->verstreut_lesen();
  std::uint64_t groesse = (*datei)->groesse().value_or(0);
  std::array<std::byte, stueck> puffer;
  if (auto n = puffer_fuellen(**datei, puffer); n) xxh3.fuettern(std::span(puffer).first(*n));
  // For a file of 10000 bytes, this hashes bytes 0–4095 and then 5904–9999. The tail read only
  // happens above 8192 bytes, so it never overlaps the head.
  if (groesse > 2 * stueck && (*datei)->springen(groesse - stueck)) {
    if (auto n = puffer_fuellen(**datei, puffer); n) xxh3.fuettern(std::span(puffer).first(*n));
  }
  return xxh3.wert();
}

bool kopie_passt(const fsys::path& datei, std::uint64_t groesse, const fsys::path& kopie, Dateisystem& fs) {
  auto st = fs.status(kopie);
  // A copy that is larger than the source, or not a regular file, can be neither the file nor a
  // partial copy of it.
  if (!st || st->art != fsys::file_type::regular || st->groesse > groesse) return false;
  if (st->groesse == groesse) {
    auto a = fingerabdruck_lesen(datei, fs), b = fingerabdruck_lesen(kopie, fs);
    return a && b && *a == *b;
  }
  // A shorter copy passes when its first min(size, 4096) bytes equal the source's; a copy of 1000
  // bytes compares 1000.
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(st->groesse, stueck));
  if (n == 0) return true;
  std::array<std::byte, stueck> puffer_a, puffer_b;
  auto anfang = [&](const fsys::path& pfad, std::span<std::byte> puffer) -> bool {
    auto f = fs.lesen_oeffnen(pfad);
    if (!f) return false;
    (*f)->verstreut_lesen();
    auto gelesen = puffer_fuellen(**f, puffer);
    // A short read fails the check, because fewer than `n` bytes were compared.
    return gelesen && *gelesen == puffer.size();
  };
  return anfang(datei, std::span(puffer_a).first(n)) && anfang(kopie, std::span(puffer_b).first(n)) &&
         std::equal(puffer_a.begin(), puffer_a.begin() + static_cast<std::ptrdiff_t>(n), puffer_b.begin());
}

bool kopie_gleich(const fsys::path& datei, const fsys::path& kopie, Dateisystem& fs,
                  const std::function<bool()>& weiter) {
  auto a = fs.lesen_oeffnen(datei);
  auto b = fs.lesen_oeffnen(kopie);
  if (!a || !b) return false;
  // Large blocks: each side reads ahead of them while the other is read.
  constexpr std::size_t block = 4 << 20;
  std::vector<std::byte> puffer_a(block), puffer_b(block);
  for (;;) {
    // `weiter` is asked before each block, so a caller can stop between blocks; stopping gives
    // false.
    if (weiter && !weiter()) return false;
    auto n = puffer_fuellen(**a, puffer_a);
    auto m = puffer_fuellen(**b, puffer_b);
    if (!n || !m || *n != *m) return false;
    if (!std::equal(puffer_a.begin(), puffer_a.begin() + static_cast<std::ptrdiff_t>(*n), puffer_b.begin())) return false;
    // Both reads returned the same count, so a short read ends both files at once. A file of
    // exactly 8 MiB ends on a third pass that reads 0 bytes from each.
    if (*n < block) return true;
  }
}

void FingerabdruckStrom::fuettern(std::span<const std::byte> bytes) {
  gesamt_ += bytes.size();
  // The bytes that still fit in the head. With 4000 bytes held and 500 fed, 96 are taken.
  const std::size_t dazu = std::min(bytes.size(), stueck - std::min(stueck, anfang_.size()));
  anfang_.insert(anfang_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(dazu));
  // A span of at least 4096 bytes is a whole new tail by itself. Shorter spans are appended and
  // trimmed to the last 4096.
  if (bytes.size() >= stueck) {
    ende_.assign(bytes.end() - stueck, bytes.end());
  } else {
    ende_.insert(ende_.end(), bytes.begin(), bytes.end());
    if (ende_.size() > stueck) ende_.erase(ende_.begin(), ende_.end() - stueck);
  }
}

std::uint64_t FingerabdruckStrom::wert() const {
  Xxh3Strom xxh3;
  xxh3.fuettern(anfang_);
  // Like `fingerabdruck_lesen`, the tail counts only when more than 8192 bytes were fed.
  if (gesamt_ > 2 * stueck) xxh3.fuettern(ende_);
  return xxh3.wert();
}

Kartenabgleich neue_dateien_finden(const fsys::path& karte,
                                   const std::vector<FruehererEintrag>& fruehere,
                                   Dateisystem& fs) {
  // Without earlier runs, the card isn't listed at all.
  if (fruehere.empty()) return {};
  return neue_dateien_finden(dateiliste_lesen(fs, karte), fruehere, fs);
}

Kartenabgleich neue_dateien_finden(const Dateiliste& liste, const std::vector<FruehererEintrag>& fruehere,
                                   Dateisystem& fs) {
  if (fruehere.empty()) return {};
  const fsys::path& karte = liste.ordner;
  std::unordered_map<fsys::path, std::uint64_t, PfadHash> karten_dateien;
  for (auto& [rel, groesse] : dateien_mit_groesse(liste)) karten_dateien.emplace(rel, groesse);
  // A clip of an image sequence is named by its folder.
  Pfadmenge karten_ordner;
  // Each ancestor folder of a card file is recorded. The climb stops at a folder already present,
  // since its ancestors are in the set too.
  for (const auto& [rel, groesse] : karten_dateien) {
    fsys::path p = rel.parent_path();
    while (!p.empty() && karten_ordner.insert(p).second) p = p.parent_path();
  }
  auto auf_karte = [&](const std::string& name) {
    fsys::path p(name);
    return karten_dateien.contains(p) || karten_ordner.contains(p);
  };

  Kartenabgleich abgleich;
  for (const auto& lauf : fruehere) {
    // A run that copied one file or clip is only weighed when that name is on the card, as a file
    // or a folder.
    if (!lauf.eine_datei.empty() && !auf_karte(lauf.eine_datei)) continue;
    const fsys::path* ordner = nullptr;
    for (const auto& kandidat : lauf.kandidaten) {
      if (ist_ordner(fs, kandidat)) {
        ordner = &kandidat;
        break;
      }
    }
    if (!ordner) continue;
    auto eigene = eigener_name(*ordner).native();
    auto dateien = dateien_mit_groesse(dateiliste_lesen(fs, *ordner));
    // Files the earlier copy holds beside the card's content (by `ist_kartenbeigabe` with the
    // folder's own name) are not compared.
    std::erase_if(dateien, [&](const auto& d) { return ist_kartenbeigabe(d.first, eigene); });
    if (dateien.empty() || karten_dateien.empty()) continue;
    bool haelt = std::all_of(dateien.begin(), dateien.end(), [&](const auto& d) {
      auto it = karten_dateien.find(d.first);
      return it != karten_dateien.end() && it->second == d.second;
    });
    std::vector<std::uint64_t> karten_werte;
    // `all_of` stops at the first mismatch, so `karten_werte` holds a value for every file only
    // when `haelt` stays true; it is indexed only then.
    haelt = haelt && std::all_of(dateien.begin(), dateien.end(), [&](const auto& d) {
              karten_werte.push_back(fingerabdruck(karte / d.first, fs));
              return karten_werte.back() == fingerabdruck(*ordner / d.first, fs);
            });
    if (!haelt) continue;
    for (std::size_t i = 0; i < dateien.size(); ++i) {
      abgleich.gespeichert.insert(dateien[i].first);
      // A later matching run overwrites the value stored for a shared path.
      abgleich.fingerabdruecke.insert_or_assign(dateien[i].first, karten_werte[i]);
    }
    abgleich.namen.push_back(lauf.name);
  }
  return abgleich;
}

}  // namespace ovrel
