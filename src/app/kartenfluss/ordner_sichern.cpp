/*
 * Turns folder paths and retry requests into card threads: each source must be an existing folder,
 * gets its running record through `beginnen` under the card lock, and only then is handed to
 * `starten`. `ordner_sichern` skips a source whose record can't be begun; `wiederholen` refuses
 * it. Retry copies the remembered origin out of the card lock before asking the drives anything.
 */
#include "app/kartenfluss/ordner_sichern.h"

#include <fmt/format.h>

#include <optional>

#include "detect/karte_erkennen.h"
#include "detect/laufwerke.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// An empty path answers false without asking the file system.
bool ist_ordner(AppState& app, const fs::path& p) { return !p.empty() && ist_ordner(app.umgebung.fs(), p); }

// The folder as given, without trailing separators: "/a/b/" names "/a/b".
fs::path ohne_schraegstrich(fs::path p) {
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  // A root such as "/" has no relative path and comes back unchanged.
  return p;
}

}  // namespace

Kartenquelle ordner_art(const fs::path& ordner, Dateisystem& ablage) {
  // The "ascmhl" test runs first; card recognition runs only when that folder is absent.
  if (ist_ordner(ablage, ordner / "ascmhl") || karte_erkennen(ordner, ablage)) return Kartenquelle::KartenOrdner;
  return Kartenquelle::Ordner;
}

std::expected<void, std::string> ordner_sichern(AppState& app, const std::vector<std::string>& pfade,
                                                const KartenStarter& starten) {
  if (!app.projekt_offen.kopie()) return std::unexpected("Open a project first");
  for (const std::string& text : pfade) {
    const fs::path quelle = ohne_schraegstrich(text);
    if (!ist_ordner(app, quelle)) return std::unexpected(fmt::format("{} is not a folder", text));
    // False means the source already has a record, so it is skipped without error and not started
    // twice.
    if (!app.karten.sperren()->beginnen(quelle, ordner_art(quelle, app.umgebung.fs()))) continue;
    if (starten) starten(quelle);
  }
  return {};
}

std::expected<void, std::string> wiederholen(AppState& app, const std::string& fingerprint,
                                             const KartenStarter& starten) {
  const Laufwerke& lw = app.umgebung.lw();
  std::optional<KartenHerkunft> herkunft;
  {
    auto karten = app.karten.sperren();
    if (auto it = karten->herkunft.find(fingerprint); it != karten->herkunft.end()) herkunft = it->second;
  }
  if (!herkunft)
    return std::unexpected("Insert the card or add the folder again \u2013 ovrel continues where it stopped");
  const fs::path& quelle = herkunft->quelle;
  // A card pulled from a reader whose mount folder stays behind is a folder
  // still, but on another file system: never read in its place.
  bool woanders = false;
  // With no recorded file system, only the folder's presence decides.
  if (const auto& damals = herkunft->dateisystem) {
    auto jetzt = lw.dateisystem(quelle);
    // A source no longer on any known file system also counts as elsewhere.
    woanders = !jetzt || jetzt->wurzel != damals->wurzel || jetzt->id != damals->id;
  }
  if (!ist_ordner(app, quelle) || woanders)
    return std::unexpected(fmt::format("Connect {} again first",
                                       herkunft->name.empty() ? laufwerk_name(quelle, lw) : herkunft->name));
  if (!app.karten.sperren()->beginnen(quelle, herkunft->art))
    return std::unexpected(fmt::format("{} is already running", laufwerk_name(quelle, lw)));
  if (starten) starten(quelle);
  return {};
}

}  // namespace ovrel
