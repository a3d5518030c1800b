#include "offload/fingerabdruck.h"

#include <algorithm>
#include <array>
#include <unordered_map>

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
  Xxh3Strom xxh3;
  auto datei = fs.lesen_oeffnen(pfad);
  if (!datei) return xxh3.wert();
  // Two small reads: the system reads nothing ahead of them, which on a card
  // of small files would read most of each file now and again for its copy.
  (*datei)->verstreut_lesen();
  std::uint64_t groesse = (*datei)->groesse().value_or(0);
  std::array<std::byte, stueck> puffer;
  if (auto n = puffer_fuellen(**datei, puffer); n) xxh3.fuettern(std::span(puffer).first(*n));
  if (groesse > 2 * stueck && (*datei)->springen(groesse - stueck)) {
    if (auto n = puffer_fuellen(**datei, puffer); n) xxh3.fuettern(std::span(puffer).first(*n));
  }
  return xxh3.wert();
}

void FingerabdruckStrom::fuettern(std::span<const std::byte> bytes) {
  gesamt_ += bytes.size();
  const std::size_t dazu = std::min(bytes.size(), stueck - std::min(stueck, anfang_.size()));
  anfang_.insert(anfang_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(dazu));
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
  if (gesamt_ > 2 * stueck) xxh3.fuettern(ende_);
  return xxh3.wert();
}

Kartenabgleich neue_dateien_finden(const fsys::path& karte,
                                   const std::vector<FruehererEintrag>& fruehere,
                                   Dateisystem& fs) {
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
    std::erase_if(dateien, [&](const auto& d) { return ist_kartenbeigabe(d.first, eigene); });
    if (dateien.empty() || karten_dateien.empty()) continue;
    bool haelt = std::all_of(dateien.begin(), dateien.end(), [&](const auto& d) {
      auto it = karten_dateien.find(d.first);
      return it != karten_dateien.end() && it->second == d.second;
    });
    haelt = haelt && std::all_of(dateien.begin(), dateien.end(), [&](const auto& d) {
              return fingerabdruck(karte / d.first, fs) == fingerabdruck(*ordner / d.first, fs);
            });
    if (!haelt) continue;
    for (const auto& d : dateien) abgleich.gespeichert.insert(d.first);
    abgleich.namen.push_back(lauf.name);
  }
  return abgleich;
}

}  // namespace ovrel
