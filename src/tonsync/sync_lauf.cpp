#include "tonsync/sync_lauf.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/utf8.h"
#include "detect/medien_filter.h"

namespace ovrel {

std::vector<std::filesystem::path> tondateien_filtern(std::vector<std::filesystem::path> pfade) {
  std::erase_if(pfade, [](const std::filesystem::path& p) {
    return !ist_tondatei(p) || std::find(p.begin(), p.end(), std::filesystem::path("ascmhl")) != p.end();
  });
  return pfade;
}

std::vector<std::filesystem::path> karten_ordner_vorhanden(const std::vector<Entry>& eintraege,
                                                           std::string_view production, Dateisystem& fs) {
  std::vector<std::filesystem::path> ordner;
  for (const auto& e : eintraege) {
    if (e.production != production || e.status.art != Kartenstatus::Art::Verifiziert) continue;
    if (ist_ordner(fs, e.dest_a)) ordner.emplace_back(e.dest_a);
  }
  return ordner;
}

std::vector<DateiProbe> ohne_timecode_treffer(const std::vector<DateiProbe>& videos,
                                              const std::vector<SyncTreffer>& treffer) {
  std::vector<DateiProbe> uebrig;
  for (const auto& v : videos)
    if (std::none_of(treffer.begin(), treffer.end(), [&](const SyncTreffer& t) { return t.clip.pfad == v.pfad; }))
      uebrig.push_back(v);
  return uebrig;
}

std::optional<std::string> sync_beschreibung(const std::filesystem::path& pfad, const SyncTreffer& treffer) {
  const std::filesystem::path* partner = nullptr;
  if (treffer.clip.pfad == pfad)
    partner = &treffer.ton.pfad;
  else if (treffer.ton.pfad == pfad)
    partner = &treffer.clip.pfad;
  else
    return std::nullopt;
  return fmt::format("{} \u00b7 {}", utf8_ersetzt(partner->filename().native()), art_wort(treffer.art));
}

}  // namespace ovrel
