#include "app/dienste/abgleich_stand.h"

#include "companion/companion_kanal.h"
#include "karte/ziele_pruefen.h"
#include "sync/abgleich_sicht.h"

namespace ovrel {
namespace {

std::optional<std::string> problem_jetzt(AppState& app) {
  return ziele_fehler(app.config.kopie(), app.umgebung.lw(), app.umgebung.fs());
}

}  // namespace

nlohmann::json abgleich_sicht_jetzt(AppState& app, const std::optional<std::string>& ziel_problem) {
  if (ziel_problem) app.abgleich_letzter.setzen(nullptr);
  const Config config = app.config.kopie();
  const bool offen = app.projekt_offen.kopie();
  nlohmann::json sicht = abgleich_sicht(config, offen, ziel_problem, app.abgleich_letzter.kopie());
  const TelefonAbgleich t = abgleich_fuers_telefon(sicht);
  abgleich_aendern(t.zustand, t.anzahl);
  return sicht;
}

void abgleich_mitteilen(AppState& app) { (void)abgleich_sicht_jetzt(app, problem_jetzt(app)); }

nlohmann::json abgleich_merken(AppState& app, const nlohmann::json& daten) {
  app.abgleich_letzter.setzen(daten);
  return abgleich_sicht_jetzt(app, problem_jetzt(app));
}

}  // namespace ovrel
