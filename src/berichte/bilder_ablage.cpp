#include "berichte/bilder_ablage.h"

#include <algorithm>

#include "berichte/export_datei.h"

namespace ovrel {
namespace {

// True when `ziel`, a picture beside the page, still shows the thumbnail
// `quelle`: the same file (a hard link to it), or a copy as large as it made
// after it was last written.
bool noch_richtig(const Dateistatus& ziel, const Dateistatus& quelle) {
  if (ziel.art != std::filesystem::file_type::regular) return false;
  if (ziel.geraet == quelle.geraet && ziel.inode == quelle.inode) return true;
  return ziel.groesse == quelle.groesse && ziel.geaendert >= quelle.geaendert;
}

}  // namespace

bool einfacher_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

BilderAblage::BilderAblage(Dateisystem& fs, std::filesystem::path vorschau_ordner, std::filesystem::path ordner)
    : fs_(fs), vorschau_ordner_(std::move(vorschau_ordner)), ordner_(std::move(ordner)) {}

// The thumbnail as a new name `ziel`: a hard link where the file system
// allows, else a copy.
bool BilderAblage::hinlegen(const std::filesystem::path& quelle, const std::filesystem::path& ziel) {
  auto ok = fs_.verknuepfen(quelle, ziel);
  if (ok) return true;
  if (ok.error() == std::errc::file_exists || ok.error() == std::errc::no_such_file_or_directory) return false;
  auto bytes = fs_.lesen(quelle);
  return bytes && fs_.neu_schreiben(ziel, *bytes);
}

bool BilderAblage::ablegen(std::string_view fingerprint, std::string_view vorschau) {
  if (!einfacher_name(fingerprint) || !einfacher_name(vorschau)) return false;
  auto gezeigt = gezeigt_.find(fingerprint);
  if (gezeigt == gezeigt_.end()) {
    if (!fs_.ordner_anlegen(ordner_ / fingerprint)) return false;
    gezeigt = gezeigt_.emplace(std::string(fingerprint), std::vector<std::string>{}).first;
  }
  const std::filesystem::path quelle = vorschau_ordner_ / fingerprint / vorschau;
  const std::filesystem::path ziel = ordner_ / fingerprint / vorschau;
  // A name already noted is this entry's same picture, named by two clips.
  if (std::ranges::find(gezeigt->second, vorschau) != gezeigt->second.end()) return true;

  bool da = false;
  if (auto st = fs_.status(ziel)) {
    auto quell_st = fs_.status(quelle);
    if (!quell_st) return false;  // its thumbnail is gone: `aufraeumen` takes the picture too
    if (noch_richtig(*st, *quell_st)) {
      ++zahlen_.behalten;
      da = true;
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
  if (da) gezeigt->second.emplace_back(vorschau);
  return da;
}

void BilderAblage::aufraeumen() {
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
    auto bilder = fs_.eintraege(ordner_ / e.name);
    if (!bilder) continue;  // it holds pictures the page shows
    std::ranges::sort(gezeigt->second);
    for (const Ordnereintrag& b : *bilder)
      if (!std::ranges::binary_search(gezeigt->second, b.name)) weg(ordner_ / e.name / b.name);
  }
}

}  // namespace ovrel
