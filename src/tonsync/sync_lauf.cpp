/*
 * Picks the sound files and earlier cards that take part in a run, finds the clips no timecode
 * match covers, and formats the note that ties a file to its match partner.
 */
#include "tonsync/sync_lauf.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/utf8.h"
#include "detect/medien_filter.h"

namespace ovrel {

std::vector<std::filesystem::path> tondateien_filtern(std::vector<std::filesystem::path> pfade) {
  std::erase_if(pfade, [](const std::filesystem::path& p) {
    // Iterating a path walks each of its components, so a folder named ascmhl at any depth
    // excludes the file, not just its parent folder.
    return !ist_tondatei(p) || std::find(p.begin(), p.end(), std::filesystem::path("ascmhl")) != p.end();
  });
  return pfade;
}

std::vector<FruehereKarte> fruehere_karten(const std::vector<std::shared_ptr<const Entry>>& eintraege,
                                           std::string_view production) {
  std::vector<FruehereKarte> karten;
  for (const auto& e : eintraege) {
    // Only entries of the same production whose status is Verifiziert count.
    if (e->production != production || e->status.art != Kartenstatus::Art::Verifiziert) continue;
    FruehereKarte k{e->dest_a, e->fingerprint, {},
                    e->card_no == 0 ? e->kameramann : fmt::format("{} \u00b7 Card {:02}", e->kameramann, e->card_no)};
    for (const auto& c : e->clips)
      if (!c.sync.empty()) k.vermerkt.push_back(c.name);
    karten.push_back(std::move(k));
  }
  return karten;
}

std::vector<FruehereKarte> vorhandene_karten(std::vector<FruehereKarte> karten, Dateisystem& fs) {
  std::erase_if(karten, [&fs](const FruehereKarte& k) { return !ist_ordner(fs, k.ordner); });
  return karten;
}

std::vector<DateiProbe> ohne_timecode_treffer(const std::vector<DateiProbe>& videos,
                                              const std::vector<SyncTreffer>& treffer) {
  std::vector<DateiProbe> uebrig;
  // Each video is checked against every match. The order of the videos is kept.
  for (const auto& v : videos)
    if (std::none_of(treffer.begin(), treffer.end(), [&](const SyncTreffer& t) { return t.clip.pfad == v.pfad; }))
      uebrig.push_back(v);
  return uebrig;
}

std::optional<std::string> sync_beschreibung(const std::filesystem::path& pfad, const SyncTreffer& treffer) {
  const std::filesystem::path* partner = nullptr;
  // The note names the other side of the match. For the clip it gives "{sound file name} ·
  // {method}", and a path on neither side gives none.
  if (treffer.clip.pfad == pfad)
    partner = &treffer.ton.pfad;
  else if (treffer.ton.pfad == pfad)
    partner = &treffer.clip.pfad;
  else
    return std::nullopt;
  return fmt::format("{} \u00b7 {}", utf8_ersetzt(partner->filename().native()), art_wort(treffer.art));
}

}  // namespace ovrel
