#include "app/dienste/abgleich_stand.h"

#include <cstdint>
#include <mutex>

#include "companion/companion_kanal.h"
#include "karte/ziele_pruefen.h"
#include "sync/abgleich_sicht.h"

namespace ovrel {
namespace {

// Findings count in the order they were made: each caller draws a mark
// before it looks at the destinations, and a look older than one already
// taken in neither forgets the last cycle's outcome nor tells the phone (it
// would put an older finding over a newer one). The caller still gets the
// state its own look makes.
struct Reihe {
  std::mutex sperre;
  std::uint64_t gezogen = 0;
  std::uint64_t neueste = 0;  // the newest mark taken in
};

Reihe& reihe() {
  static Reihe r;
  return r;
}

std::uint64_t marke_ziehen() {
  Reihe& r = reihe();
  std::lock_guard lock(r.sperre);
  return ++r.gezogen;
}

std::optional<std::string> problem_jetzt(AppState& app) {
  return ziele_fehler(app.config.kopie(), app.umgebung.lw(), app.umgebung.fs());
}

nlohmann::json sicht_mit_marke(AppState& app, const std::optional<std::string>& ziel_problem, std::uint64_t marke) {
  Reihe& r = reihe();
  // Read and told under one lock: the last told is made of the newest values.
  std::lock_guard lock(r.sperre);
  const bool neu = marke > r.neueste;
  if (neu) r.neueste = marke;
  if (ziel_problem && neu) app.abgleich_letzter.setzen(nullptr);
  const Config config = app.config.kopie();
  const bool offen = app.projekt_offen.kopie();
  nlohmann::json sicht = abgleich_sicht(config, offen, ziel_problem, app.abgleich_letzter.kopie());
  if (neu) {
    const TelefonAbgleich t = abgleich_fuers_telefon(sicht);
    abgleich_aendern(t.zustand, t.anzahl);
  }
  return sicht;
}

}  // namespace

nlohmann::json abgleich_sicht_jetzt(AppState& app, const std::optional<std::string>& ziel_problem) {
  return sicht_mit_marke(app, ziel_problem, marke_ziehen());
}

void abgleich_mitteilen(AppState& app) {
  const std::uint64_t marke = marke_ziehen();
  (void)sicht_mit_marke(app, problem_jetzt(app), marke);
}

nlohmann::json abgleich_merken(AppState& app, const nlohmann::json& daten) {
  app.abgleich_letzter.setzen(daten);
  const std::uint64_t marke = marke_ziehen();
  return sicht_mit_marke(app, problem_jetzt(app), marke);
}

}  // namespace ovrel
