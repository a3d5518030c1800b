#include "berichte/bilder_ablage.h"

#include <algorithm>

#include "berichte/export_datei.h"

namespace ovrel {
namespace {

// True when `ziel`, a picture beside the page, still shows the thumbnail
// `quelle`: the same file (a hard link to it), or a copy as large as it made
// after it was last written.
bool gleiches_bild(const Dateistatus& ziel, const Dateistatus& quelle) {
  if (ziel.art != std::filesystem::file_type::regular) return false;
  if (ziel.geraet == quelle.geraet && ziel.inode == quelle.inode) return true;
  return ziel.groesse == quelle.groesse && ziel.geaendert >= quelle.geaendert;
}

std::unordered_map<std::string, std::uint64_t> liste(Dateisystem& fs, const std::filesystem::path& ordner) {
  std::unordered_map<std::string, std::uint64_t> namen;
  if (auto eintraege = fs.eintraege(ordner))
    for (Ordnereintrag& e : *eintraege)
      // Only a plain file can be a picture; anything else is looked at closely.
      namen.emplace(std::move(e.name), e.art == std::filesystem::file_type::regular ? e.inode : 0);
  return namen;
}

}  // namespace

bool einfacher_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

BilderAblage::BilderAblage(Dateisystem& fs, std::filesystem::path vorschau_ordner, std::filesystem::path ordner)
    : fs_(fs), vorschau_ordner_(std::move(vorschau_ordner)), ordner_(std::move(ordner)) {}

// Makes the entry's folder beside the page the one being filled (made when
// missing) and lists what it holds, so that a page of a million clips asks
// the disk per entry, not per picture.
bool BilderAblage::oeffnen(std::string_view fingerprint) {
  if (offen_ && aktuell_.fingerprint == fingerprint) return true;
  verlassen();
  const std::filesystem::path ordner = ordner_ / fingerprint;
  if (!fs_.ordner_anlegen(ordner)) return false;
  aktuell_.fingerprint = fingerprint;
  aktuell_.vorhanden = liste(fs_, ordner);
  if (!aktuell_.vorhanden.empty()) {
    const std::filesystem::path quellen = vorschau_ordner_ / fingerprint;
    aktuell_.quellen = liste(fs_, quellen);
    auto a = fs_.status(ordner);
    auto b = fs_.status(quellen);
    aktuell_.ein_geraet = a && b && a->geraet == b->geraet;
  }
  offen_ = true;
  return true;
}

void BilderAblage::verlassen() {
  if (!offen_) return;
  const std::vector<std::string>& gezeigt = gezeigt_[aktuell_.fingerprint];
  std::vector<std::string>& uebrig = uebrig_[aktuell_.fingerprint];
  uebrig.clear();  // listed anew when the folder was entered again
  for (const auto& [name, inode] : aktuell_.vorhanden)
    if (std::ranges::find(gezeigt, name) == gezeigt.end()) uebrig.push_back(name);
  offen_ = false;
  aktuell_ = {};
}

// Whether the picture found at `ziel` still shows `quelle`: by the two
// listings' inodes where they say it is the same file, else by both files'
// status. `quelle_fehlt` when its thumbnail is gone.
bool BilderAblage::noch_richtig(const std::string& vorschau, const std::filesystem::path& quelle,
                                const std::filesystem::path& ziel, bool& quelle_fehlt) {
  const std::uint64_t inode = aktuell_.vorhanden.at(vorschau);
  if (auto q = aktuell_.quellen.find(vorschau);
      aktuell_.ein_geraet && inode != 0 && q != aktuell_.quellen.end() && q->second == inode)
    return true;
  auto st = fs_.status(ziel);
  auto quell_st = fs_.status(quelle);
  quelle_fehlt = !quell_st;
  return st && quell_st && gleiches_bild(*st, *quell_st);
}

// The thumbnail as a new name `ziel`: a hard link where the file system
// allows, else a copy.
bool BilderAblage::hinlegen(const std::filesystem::path& quelle, const std::filesystem::path& ziel) {
  auto ok = fs_.verknuepfen(quelle, ziel);
  if (ok) return true;
  if (ok.error() == std::errc::file_exists || ok.error() == std::errc::no_such_file_or_directory) return false;
  auto bytes = fs_.lesen(quelle);
  return bytes && fs_.neu_schreiben(ziel, *bytes);
}

bool BilderAblage::ablegen(std::string_view fingerprint, std::string_view vorschau_name) {
  if (!einfacher_name(fingerprint) || !einfacher_name(vorschau_name)) return false;
  if (!oeffnen(fingerprint)) return false;
  auto gezeigt = gezeigt_.find(fingerprint);
  if (gezeigt == gezeigt_.end()) gezeigt = gezeigt_.emplace(std::string(fingerprint), std::vector<std::string>{}).first;
  // A name already noted is this entry's same picture, named by two clips.
  if (std::ranges::find(gezeigt->second, vorschau_name) != gezeigt->second.end()) return true;
  const std::string vorschau(vorschau_name);
  const std::filesystem::path quelle = vorschau_ordner_ / fingerprint / vorschau;
  const std::filesystem::path ziel = ordner_ / fingerprint / vorschau;

  bool da = false;
  if (aktuell_.vorhanden.contains(vorschau)) {
    bool quelle_fehlt = false;
    if (noch_richtig(vorschau, quelle, ziel, quelle_fehlt)) {
      ++zahlen_.behalten;
      da = true;
    } else if (quelle_fehlt) {
      return false;  // its thumbnail is gone: `aufraeumen` takes the picture too
    } else {
      // Replaced whole: the last page, still standing, never shows half a picture.
      const std::filesystem::path neu = temp_neben(fs_, ziel);
      da = hinlegen(quelle, neu) && fs_.ersetzen(neu, ziel);
      if (!da) (void)fs_.entfernen(neu);
      if (da) ++zahlen_.geschrieben;
    }
  } else {
    da = hinlegen(quelle, ziel);
    if (da) ++zahlen_.geschrieben;
  }
  if (da) gezeigt->second.push_back(vorschau);
  return da;
}

void BilderAblage::aufraeumen() {
  verlassen();
  auto ordner = fs_.eintraege(ordner_);
  if (!ordner) return;
  auto weg = [&](const std::filesystem::path& p) {
    if (baum_entfernen(fs_, p)) ++zahlen_.entfernt;
  };
  for (const Ordnereintrag& e : *ordner) {
    auto gezeigt = gezeigt_.find(e.name);
    if (gezeigt == gezeigt_.end() || gezeigt->second.empty()) {
      weg(ordner_ / e.name);
      continue;
    }
    // What it held before this page and the page doesn't show; what the
    // page put there itself it shows.
    std::ranges::sort(gezeigt->second);
    for (const std::string& name : uebrig_[e.name])
      if (!std::ranges::binary_search(gezeigt->second, name)) weg(ordner_ / e.name / name);
  }
}

}  // namespace ovrel
