#include "app/kartenfluss/ordner_sichern.h"

#include <fmt/format.h>

#include <optional>

#include "detect/karte_erkennen.h"
#include "detect/laufwerke.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

bool ist_ordner(AppState& app, const fs::path& p) { return !p.empty() && ist_ordner(app.umgebung.fs(), p); }

// The folder as given, without trailing separators: "/a/b/" names "/a/b".
fs::path ohne_schraegstrich(fs::path p) {
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

void art_merken(AppState& app, const fs::path& quelle, Kartenquelle art) {
  app.ordner_quellen.sperren()->insert_or_assign(quelle, art);
}

}  // namespace

Kartenquelle ordner_art(const fs::path& ordner, Dateisystem& ablage) {
  if (ist_ordner(ablage, ordner / "ascmhl") || karte_erkennen(ordner, ablage)) return Kartenquelle::KartenOrdner;
  return Kartenquelle::Ordner;
}

std::expected<void, std::string> ordner_sichern(AppState& app, const std::vector<std::string>& pfade,
                                                const KartenStarter& starten) {
  if (!app.projekt_offen.kopie()) return std::unexpected("Open a project first");
  for (const std::string& text : pfade) {
    const fs::path quelle = ohne_schraegstrich(text);
    if (!ist_ordner(app, quelle)) return std::unexpected(fmt::format("{} is not a folder", text));
    if (!app.laufend.sperren()->insert(quelle).second) continue;
    art_merken(app, quelle, ordner_art(quelle, app.umgebung.fs()));
    if (starten) starten(quelle);
  }
  return {};
}

std::expected<void, std::string> wiederholen(AppState& app, const std::string& fingerprint,
                                             const KartenStarter& starten) {
  const Laufwerke& lw = app.umgebung.lw();
  std::optional<KartenHerkunft> herkunft;
  {
    auto bekannt = app.fingerabdruecke.sperren();
    if (auto it = bekannt->find(fingerprint); it != bekannt->end()) herkunft = it->second;
  }
  if (!herkunft)
    return std::unexpected("Insert the card or add the folder again \u2013 ovrel continues where it stopped");
  const fs::path& quelle = herkunft->quelle;
  // A card pulled from a reader whose mount folder stays behind is a folder
  // still, but on another file system: never read in its place.
  bool woanders = false;
  if (const auto& damals = herkunft->dateisystem) {
    auto jetzt = lw.dateisystem(quelle);
    woanders = !jetzt || jetzt->wurzel != damals->wurzel || jetzt->id != damals->id;
  }
  if (!ist_ordner(app, quelle) || woanders)
    return std::unexpected(fmt::format("Connect {} again first",
                                       herkunft->name.empty() ? laufwerk_name(quelle, lw) : herkunft->name));
  if (!app.laufend.sperren()->insert(quelle).second)
    return std::unexpected(fmt::format("{} is already running", laufwerk_name(quelle, lw)));
  if (ist_ordnerquelle(herkunft->art)) art_merken(app, quelle, herkunft->art);
  if (starten) starten(quelle);
  return {};
}

}  // namespace ovrel
