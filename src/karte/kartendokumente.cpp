/*
 * Picks earlier runs of a production out of log entries by their card standing, and derives what a
 * card's copy and documents need. That covers the checksum algorithms a source manifest requires,
 * card folders relative to the source, the paths manifests list, and the records outside every
 * "ascmhl" folder.
 */
#include "karte/kartendokumente.h"

#include <algorithm>

#include "base/utf8.h"
#include "log/kartenstand.h"
#include "log/log_datei.h"

namespace ovrel {

namespace {

// Both the production and the standing must match. The name is the folder's last component, or the
// whole folder string when it ends in a separator or yields an empty name. dest_a comes first
// among the candidates, then each backup from sicherungen_von. eine_datei is set only when the
// entry has clips.
std::vector<FruehererEintrag> eintraege_im_stand(const std::vector<Entry>& entries, std::string_view production,
                                                 Kartenstand::Art art) {
  std::vector<FruehererEintrag> aus;
  for (const auto& e : entries) {
    if (e.production != production || kartenstand(e).art != art) continue;
    std::filesystem::path ordner(e.folder);
    std::string name = ordner.has_filename() ? ordner.filename().string() : e.folder;
    if (name.empty()) name = e.folder;
    FruehererEintrag lauf{utf8_ersetzt(name), {std::filesystem::path(e.dest_a)}, {}};
    if (!e.clips.empty()) lauf.eine_datei = e.clips.front().name;
    for (const auto& s : sicherungen_von(e)) lauf.kandidaten.emplace_back(s);
    aus.push_back(std::move(lauf));
  }
  return aus;
}

}  // namespace

std::vector<FruehererEintrag> fruehere_eintraege(const std::vector<Entry>& entries, std::string_view production) {
  // A run whose copy a drive check found changed or missing, or whose copies
  // weren't read back from their medium, holds nothing saved.
  return eintraege_im_stand(entries, production, Kartenstand::Art::Verifiziert);
}

std::vector<FruehererEintrag> ungepruefte_eintraege(const std::vector<Entry>& entries, std::string_view production) {
  return eintraege_im_stand(entries, production, Kartenstand::Art::NichtAufMedium);
}

std::vector<Pruefsumme> verfahren_ordnen(std::vector<Pruefsumme> liste) {
  // Sorting first makes equal algorithms adjacent, so unique then removes every duplicate.
  std::ranges::sort(liste);
  auto [anfang, ende] = std::ranges::unique(liste);
  liste.erase(anfang, ende);
  return liste;
}

std::vector<Pruefsumme> mhl_verfahren(const std::filesystem::path& quelle,
                                      const std::vector<std::filesystem::path>& relative_ordner,
                                      const MhlLeser& leser) {
  std::vector<Pruefsumme> aus;
  for (const auto& relativ : relative_ordner) {
    auto eintraege = leser(relativ.empty() ? quelle : quelle / relativ);
    if (!eintraege) continue;
    for (const auto& eintrag : *eintraege) {
      // An entry that carries an xxh3 hash adds no algorithm.
      bool hat_xxh3 = std::ranges::any_of(eintrag.hashes, [](const auto& h) { return h.first == "xxh3"; });
      if (hat_xxh3) continue;
      for (const auto& [name, wert] : eintrag.hashes) {
        // Names outside these five are skipped; the loop stops at the first of the five, even if
        // pruefsumme_kennung doesn't recognise it. For hashes sha256, md5, sha1 only md5 is added.
        if (name != "md5" && name != "sha1" && name != "xxh64" && name != "xxh128" && name != "c4") continue;
        if (auto art = pruefsumme_kennung(name)) aus.push_back(*art);
        break;
      }
    }
  }
  return aus;
}

std::vector<std::filesystem::path> kartenordner_relativ(const std::filesystem::path& quelle,
                                                        const std::vector<std::filesystem::path>& gefunden) {
  std::vector<std::filesystem::path> aus;
  const auto basis = quelle.lexically_normal();
  for (const auto& ordner : gefunden) {
    // With quelle "/src": "/src/A/" gives "A/", trimmed to "A"; "/src" gives ".", stored as the
    // empty path; "/other" gives "../other" and is dropped. An empty result, where no relative
    // path exists, is dropped too.
    auto relativ = ordner.lexically_normal().lexically_relative(basis);
    if (!relativ.empty() && !relativ.has_filename()) relativ = relativ.parent_path();
    if (relativ.empty() || *relativ.begin() == "..") continue;
    aus.push_back(relativ == "." ? std::filesystem::path() : relativ);
  }
  return aus;
}

std::set<std::string> mhl_pfade(const std::vector<MhlEintrag>& eintraege) {
  std::set<std::string> aus;
  for (const auto& e : eintraege) aus.insert(e.path);
  return aus;
}

std::vector<Dateieintrag> ohne_ascmhl(const std::vector<Dateieintrag>& records) {
  std::vector<Dateieintrag> aus;
  for (const auto& r : records) {
    // This catches a top-level "ascmhl" folder as well as one nested at any depth.
    if (r.pfad.starts_with("ascmhl/") || r.pfad.find("/ascmhl/") != std::string::npos) continue;
    aus.push_back(r);
  }
  return aus;
}

}  // namespace ovrel
