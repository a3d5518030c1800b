/*
 * Computes a card's fingerprint (XXH3-64 over relative paths and sizes) and its probe (XXH3-64
 * over per-file fingerprints), and keeps in `Kartenprobe` what a run knows of each file's piece,
 * by its place in the walk. Every number is fed as 8 bytes, least significant first, so the hex
 * values do not depend on the host's byte order. `Kartenprobe`'s constructor fixes the walk order,
 * sizes and long files; `setzen` and `lesen` fill pieces and advance `vorne_`, the known prefix;
 * `probe` and `eintragen` hash them; and three checks compare the card with a run's copies on its
 * destinations. Parallel reads write per-index slots, so results are combined in walk order
 * whatever order the reads finish in.
 */
#include "karte/karten_identitaet.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/parallel.h"
#include "offload/fingerabdruck.h"
#include "offload/hasher.h"
#include "offload/kartenlauf.h"
#include "offload/dateilauf.h"
#include "platform/dateien.h"

namespace ovrel {
namespace {

// Reads in flight for the probe. Its small reads wait on the medium, not on
// a core: a virtual disk gave the 20,000 files of a card of 16 KiB files in
// 0.3 s with 16, against 0.43 to 0.85 s with 8 (one per core) and 0.28 s
// with 32.
constexpr std::size_t probe_anfragen = 16;

void zahl_fuettern(Xxh3Strom& strom, std::uint64_t wert) {
  std::array<std::byte, 8> bytes;
  // For 0x0102 the bytes are 02 01 00 00 00 00 00 00.
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::byte>((wert >> (8 * i)) & 0xff);
  strom.fuettern(bytes);
}

}  // namespace

// 255 gives "00000000000000ff".
std::string hex16(std::uint64_t wert) { return fmt::format("{:016x}", wert); }

std::string karten_fingerabdruck(const Dateiliste& karte) {
  Xxh3Strom strom;
  for (std::size_t i = 0; i < karte.dateien.size(); ++i) {
    const auto& datei = karte.dateien[i];
    auto relativ = datei.lexically_relative(karte.ordner);
    // A path not below the card (empty or starting with "..") is hashed whole instead of relative.
    std::string text = (relativ.empty() || *relativ.begin() == "..") ? datei.string() : mhl_pfad(relativ);
    strom.fuettern(std::as_bytes(std::span(text.data(), text.size())));
    const auto& st = karte.status[i];
    // A file without status or that isn't a regular file feeds size 0, as an empty file does.
    zahl_fuettern(strom, st && st->art == std::filesystem::file_type::regular ? st->groesse : 0);
  }
  return hex16(strom.wert());
}

std::string karten_fingerabdruck(const std::filesystem::path& quelle, Dateisystem& ablage) {
  return karten_fingerabdruck(dateiliste_lesen(ablage, quelle));
}

std::string karten_probe(const Dateiliste& karte, Dateisystem& ablage) {
  // A card of many small files is read with several requests at a time;
  // the values are taken in walk order all the same.
  const auto& dateien = karte.dateien;
  // Sized up front so each parallel task writes only its own slot.
  std::vector<std::uint64_t> werte(dateien.size());
  parallel_fuer(dateien.size(), [&](std::size_t i) { werte[i] = fingerabdruck(dateien[i], ablage); },
                probe_anfragen);
  Xxh3Strom strom;
  for (auto wert : werte) zahl_fuettern(strom, wert);
  return hex16(strom.wert());
}

std::string karten_probe(const std::filesystem::path& quelle, const std::vector<std::filesystem::path>& dateien,
                         const std::vector<Dateieintrag>& kopiert, Dateisystem& ablage) {
  // Keyed by the names' own bytes: two names that differ only where they
  // aren't UTF-8 read alike.
  std::unordered_map<std::string_view, std::uint64_t> gelesen;
  // When a name repeats, `emplace` keeps its first fingerprint.
  for (const auto& d : kopiert) gelesen.emplace(eigene_bytes(d), d.fingerabdruck);
  Xxh3Strom strom;
  for (const auto& datei : dateien) {
    auto it = gelesen.find(bytes_pfad(datei.lexically_relative(quelle)));
    // Only files the copy didn't record are read from the card.
    zahl_fuettern(strom, it != gelesen.end() ? it->second : fingerabdruck(datei, ablage));
  }
  return hex16(strom.wert());
}

Kartenprobe::Kartenprobe(const Dateiliste& karte)
    : ordner_(karte.ordner),
      dateien_(karte.dateien),
      groessen_(karte.dateien.size(), 0),
      werte_(karte.dateien.size()),
      lang_(karte.dateien.size(), false) {
  std::vector<std::size_t> lange;
  for (std::size_t i = 0; i < dateien_.size(); ++i) {
    // A missing or non-regular status leaves the size 0, so such a file is never long.
    const auto& st = i < karte.status.size() ? karte.status[i] : std::nullopt;
    if (st && st->art == std::filesystem::file_type::regular) groessen_[i] = st->groesse;
    // A file of exactly 4 MiB already counts as long.
    if (groessen_[i] >= lange_datei_ab) lange.push_back(i);
    auto relativ = dateien_[i].lexically_relative(ordner_);
    // A file equal to the card folder itself has an empty relative path and is keyed by its whole
    // path.
    stelle_.emplace(relativ.empty() ? dateien_[i].string() : bytes_pfad(relativ), i);
  }
  // Largest first; the stable sort keeps walk order among equal sizes before only the 64 largest
  // are kept.
  std::stable_sort(lange.begin(), lange.end(), [&](std::size_t a, std::size_t b) { return groessen_[a] > groessen_[b]; });
  if (lange.size() > lange_dateien_hoechstens) lange.resize(lange_dateien_hoechstens);
  for (auto i : lange) lang_[i] = true;
}

bool Kartenprobe::setzen(const std::filesystem::path& relativ, std::uint64_t wert,
                         std::optional<std::uint64_t> geprueft) {
  auto it = stelle_.find(bytes_pfad(relativ));
  if (it == stelle_.end()) return false;
  // A later piece for the same place replaces the earlier one, as does a given `geprueft`.
  werte_[it->second] = wert;
  if (geprueft) geprueft_.insert_or_assign(it->second, *geprueft);
  while (vorne_ < werte_.size() && werte_[vorne_]) ++vorne_;
  return true;
}

std::optional<std::size_t> Kartenprobe::stelle(const std::filesystem::path& relativ) const {
  auto it = stelle_.find(bytes_pfad(relativ));
  if (it == stelle_.end()) return std::nullopt;
  return it->second;
}

// Returns a copy of the map.
std::map<std::uint64_t, std::uint64_t> Kartenprobe::geprueft() const { return geprueft_; }

void Kartenprobe::geprueft_uebernehmen(const std::map<std::uint64_t, std::uint64_t>& werte) {
  for (const auto& [stelle, wert] : werte)
    if (stelle < dateien_.size()) geprueft_.insert_or_assign(stelle, wert);
}

bool Kartenprobe::lange_bekannt() const {
  for (std::size_t i = 0; i < werte_.size(); ++i)
    if (lang_[i] && !werte_[i]) return false;
  return true;
}

void Kartenprobe::lesen(std::size_t bis, Dateisystem& fs, const std::function<bool()>& weiter,
                        const std::function<bool()>& da, bool leer_wenn_unlesbar) {
  std::vector<std::size_t> offen;
  for (std::size_t i = 0; i < werte_.size(); ++i)
    if (!werte_[i] && (i < bis || lang_[i])) offen.push_back(i);
  if (offen.empty()) return;
  std::vector<std::optional<std::uint64_t>> gelesen(offen.size());
  // Once `weiter` says false, no further read begins; reads already under way still finish and
  // keep their results.
  std::atomic<bool> halt = false;
  // Asked between the reads on one thread at a time.
  std::mutex fragen;
  parallel_fuer(
      offen.size(),
      [&](std::size_t k) {
        if (halt) return;
        if (weiter) {
          std::lock_guard lock(fragen);
          if (halt || !weiter()) {
            halt = true;
            return;
          }
        }
        gelesen[k] = fingerabdruck_lesen(dateien_[offen[k]], fs);
        // An unreadable file then takes the value of an empty stream.
        if (!gelesen[k] && leer_wenn_unlesbar) gelesen[k] = Xxh3Strom().wert();
      },
      probe_anfragen);
  // The results are kept only after all reads, so a card gone meanwhile leaves `werte_` exactly as
  // it was.
  if (da && !da()) return;
  for (std::size_t k = 0; k < offen.size(); ++k)
    if (gelesen[k]) werte_[offen[k]] = gelesen[k];
  while (vorne_ < werte_.size() && werte_[vorne_]) ++vorne_;
}

std::string Kartenprobe::probe(std::size_t bis) const {
  Xxh3Strom strom;
  for (std::size_t i = 0; i < werte_.size(); ++i)
    if (i < bis || lang_[i]) zahl_fuettern(strom, werte_[i].value_or(0));
  return hex16(strom.wert());
}

void Kartenprobe::eintragen(std::string& probe_, std::optional<std::uint64_t>& probe_dateien) const {
  probe_ = probe(vorne_);
  // A whole-card probe records no file count.
  if (ganz()) probe_dateien.reset();
  else probe_dateien = vorne_;
}

bool Kartenprobe::kopien_passen(std::size_t ab, const std::vector<std::filesystem::path>& ordner,
                                Dateisystem& fs) const {
  std::vector<std::size_t> pruefen;
  for (std::size_t i = ab; i < dateien_.size(); ++i)
    if (!lang_[i]) pruefen.push_back(i);
  std::atomic<bool> passt = true;
  parallel_fuer(
      pruefen.size(),
      [&](std::size_t k) {
        if (!passt) return;
        const std::size_t i = pruefen[k];
        const std::filesystem::path relativ = dateien_[i].lexically_relative(ordner_);
        bool anders = false;
        for (const auto& o : ordner) {
          const std::filesystem::path kopie = o / relativ;
          // A file passes on the first copy that matches; it fails only if every existing copy
          // differs, and a file with no copy anywhere passes.
          if (!fs.status(kopie)) continue;
          if (kopie_passt(dateien_[i], groessen_[i], kopie, fs)) return;
          anders = true;
        }
        if (anders) passt = false;
      },
      probe_anfragen);
  return passt;
}

bool Kartenprobe::kopien_beweisbar(const std::vector<std::filesystem::path>& ordner,
                                   const std::map<std::uint64_t, std::uint64_t>& geprueft, Dateisystem& fs) const {
  // With no folders there is nothing to prove.
  if (ordner.empty()) return false;
  for (std::size_t i = 0; i < dateien_.size(); ++i) {
    const std::filesystem::path relativ = dateien_[i].lexically_relative(ordner_);
    std::size_t ganz = 0;
    for (const auto& o : ordner) {
      auto st = fs.status(o / relativ);
      if (st && st->art == std::filesystem::file_type::regular && st->groesse == groessen_[i]) ++ganz;
    }
    // Two folders, one holding a copy of the right size: enough only when the run verified that
    // file; otherwise the next file is tried.
    if (ganz == ordner.size() || (ganz > 0 && geprueft.contains(i))) return true;
  }
  return false;
}

std::optional<std::size_t> Kartenprobe::fertige_kopien_gleich(const std::vector<std::filesystem::path>& ordner,
                                                              Dateisystem& fs,
                                                              const std::function<bool()>& weiter) const {
  // Each read is long: a few in flight keep the card busy without seeking it to pieces.
  constexpr std::size_t vergleiche = 4;
  // A copy is a file's own only under its very name: on a drive that
  // ignores case, another name of the card may lead to another file's copy.
  std::map<std::filesystem::path, std::set<std::string>> namen;
  // Each parent folder is listed once before comparing; a folder that can't be listed gets an
  // empty set, so its copies are skipped.
  for (const auto& o : ordner)
    for (const auto& datei : dateien_) {
      const std::filesystem::path oben = (o / datei.lexically_relative(ordner_)).parent_path();
      if (namen.contains(oben)) continue;
      auto& liste = namen[oben];
      if (auto eintraege = fs.eintraege(oben))
        for (const auto& e : *eintraege) liste.insert(e.name);
    }
  std::atomic<bool> gleich = true;
  std::atomic<std::size_t> verglichen = 0;
  std::mutex fragen;
  // Stops every remaining comparison once one file has differed, and asks `weiter` on one thread
  // at a time.
  auto weiter_fragen = [&] {
    if (!gleich) return false;
    if (!weiter) return true;
    std::lock_guard lock(fragen);
    return weiter();
  };
  parallel_fuer(
      dateien_.size(),
      [&](std::size_t i) {
        if (!gleich) return;
        const std::filesystem::path relativ = dateien_[i].lexically_relative(ordner_);
        // A copy damaged since leaves the file to the next drive's copy:
        // the copies were written from one read of the card.
        bool anders = false;
        for (const auto& o : ordner) {
          const std::filesystem::path kopie = o / relativ;
          auto liste = namen.find(kopie.parent_path());
          if (liste == namen.end() || !liste->second.contains(kopie.filename().native())) continue;
          auto st = fs.status(kopie);
          // Only complete copies of the card file's size are compared.
          if (!st || st->art != std::filesystem::file_type::regular || st->groesse != groessen_[i]) continue;
          if (kopie_gleich(dateien_[i], kopie, fs, weiter_fragen)) {
            ++verglichen;
            return;
          }
          anders = true;
        }
        // `gleich` turns false only when some complete copy differed and none matched; a file with
        // no complete copy is simply not counted.
        if (anders) gleich = false;
      },
      vergleiche);
  if (!gleich) return std::nullopt;
  // Can be zero when no complete copy was found.
  return verglichen.load();
}

std::string karten_probe(const std::filesystem::path& quelle, Dateisystem& ablage) {
  Dateiliste karte{quelle, dateien_sammeln(ablage, quelle), {}, true};
  return karten_probe(karte, ablage);
}

}  // namespace ovrel
