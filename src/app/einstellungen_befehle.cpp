/*
 * Settings commands on the shared state: taking a Config from the page, renewing the drive
 * identifiers, and dropping a pending naming question. The two that change the config hold its
 * lock through the save, so no other thread sees a half-applied Config.
 */
#include "app/einstellungen_befehle.h"

#include <nlohmann/json.hpp>

#include "app/geparkte_karten.h"
#include "app/projekt_liste.h"
#include "config/store_datei.h"
#include "karte/ziele_pruefen.h"

namespace ovrel {

std::expected<void, std::string> set_config(AppState& app, Config cfg) {
  const Laufwerke& lw = app.umgebung.lw();
  auto config = app.config.sperren();
  // These fields are always taken from the stored config, so whatever the caller's Config holds
  // for them is ignored.
  cfg.production = config->production;
  cfg.projekte = config->projekte;
  cfg.companion = config->companion;
  cfg.kennungen = config->kennungen;
  bool offen = app.projekt_offen.kopie();
  // With no project open, destinations, backups, naming, folders and report note stay as stored;
  // only an open project's new ones are checked against the drives and file system.
  if (!offen) {
    cfg.dest_a = config->dest_a;
    cfg.backups = config->backups;
    cfg.benennung = config->benennung;
    cfg.ordner = config->ordner;
    cfg.bericht_notiz = config->bericht_notiz;
  } else {
    kennungen_erneuern(cfg, false, lw);
    if (auto fehler = ziele_pruefen(cfg, lw, app.umgebung.fs())) return std::unexpected(*fehler);
  }
  projekt_uebernehmen(cfg);
  // Saved before it replaces the held config: when the write fails, the held config stays as it
  // was and the error goes back.
  if (auto ok = store_speichern(app.config_pfad(), config_text(cfg), app.umgebung.fs()); !ok)
    return std::unexpected(ok.error());
  *config = std::move(cfg);
  return {};
}

void platten_uebernehmen(AppState& app, Ereignisse& ereignisse) {
  const Laufwerke& lw = app.umgebung.lw();
  {
    auto config = app.config.sperren();
    kennungen_erneuern(*config, true, lw);
    config_speichern(*config, app.config_pfad(), app.umgebung.fs());
  }
  // Sent after the lock is released.
  ereignisse.senden("laufwerke", {{"da", true}});
}

void cancel_assign(AppState& app, const std::string& volume) { namensfrage_aufgeben(app, volume); }

}  // namespace ovrel
