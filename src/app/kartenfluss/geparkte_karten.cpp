/*
 * Applies the user's answers to cards parked for a project, the new-files choice or a name, and
 * gives parked cards up. Each change is one call on the card table under its lock. An answer for a
 * source that is not waiting in that state is refused with the source's display name.
 */
#include "app/kartenfluss/geparkte_karten.h"

#include <fmt/format.h>

#include "base/utf8.h"
#include "detect/laufwerke.h"

namespace ovrel {

namespace fs = std::filesystem;

void wartende_starten(AppState& app, const KartenStarter& starten) {
  // The records are switched under the lock, and the lock is released before any thread is
  // started.
  const std::vector<fs::path> wartende = app.karten.sperren()->alle_fortsetzen(KartenZustand::wartet_auf_projekt);
  for (const auto& quelle : wartende)
    if (starten) starten(quelle);
}

std::expected<void, std::string> fortsetzung_waehlen(AppState& app, const std::string& volume, bool nur_neue,
                                                     const KartenStarter& starten) {
  const Laufwerke& lw = app.umgebung.lw();
  const fs::path quelle(volume);
  {
    auto karten = app.karten.sperren();
    if (!karten->fortsetzen(quelle, KartenZustand::wartet_auf_wahl))
      return std::unexpected(fmt::format("{} is not waiting for this choice", laufwerk_name(quelle, lw)));
    // The answer is stored under the same lock that switched the record to running, so the started
    // thread finds it. The record exists, since fortsetzen succeeded.
    karten->karten[quelle].nur_neue = nur_neue;
  }
  if (starten) starten(quelle);
  return {};
}

void projektwahl_abbrechen(AppState& app) { app.karten.sperren()->aufgeben(KartenZustand::wartet_auf_projekt); }

std::expected<void, std::string> namensfrage_nehmen(AppState& app, const std::string& key, const std::string& volume) {
  const fs::path quelle(volume);
  if (app.karten.sperren()->fortsetzen(quelle, KartenZustand::wartet_auf_namen, key)) return {};
  return std::unexpected(fmt::format("{} is not waiting for a name", laufwerk_name(quelle, app.umgebung.lw())));
}

void namensfrage_aufgeben(AppState& app, const std::string& volume) {
  app.karten.sperren()->aufgeben(fs::path(volume), KartenZustand::wartet_auf_namen);
}

std::vector<AufgegebeneKarte> geparkte_aufgeben(AppState& app, const fs::path& wurzel) {
  std::vector<AufgegebeneKarte> aus;
  // One lock covers all three states, and each tile id is read before aufgeben removes its record.
  auto karten = app.karten.sperren();
  for (KartenZustand z : {KartenZustand::wartet_auf_projekt, KartenZustand::wartet_auf_wahl, KartenZustand::wartet_auf_namen}) {
    for (const fs::path& quelle : karten->wartende(z)) {
      const Karte* karte = karten->karte(quelle);
      if (!karte || !pfad_enthaelt(wurzel, quelle)) continue;
      // A card not read yet still has its source's tile.
      aus.push_back({quelle, karte->kachel.empty() ? "vol:" + utf8_ersetzt(quelle.native()) : karte->kachel});
    }
    karten->aufgeben(z, wurzel);
  }
  return aus;
}

}  // namespace ovrel
