/*
 * Applies the page's settings and handles drive takeover, reveal, notification tests and
 * folder-name previews. set_config keeps the fields the page may not change from the current
 * Config. While no project is open it also keeps the destinations, naming, folder template and
 * report note; with a project open it renews drive identifiers and checks the destinations.
 * platten_uebernehmen re-records destinations that now lie on other drives, after checks and a
 * write probe, then signals the page. Both write config.json before replacing the in-memory Config
 * under its lock, so a failed save leaves both unchanged.
 */
#include "app/befehle/einstellungen.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <span>

#include "app/befehle/bereiche.h"
#include "app/befehle/reveal.h"
#include "app/befehle/verteilen.h"
#include "app/dienste/companion_anbindung.h"
#include "app/dienste/mitteilen.h"
#include "app/kartenfluss/geparkte_karten.h"
#include "app/projekt_liste.h"
#include "base/json_schreiben.h"
#include "base/pfad_text.h"
#include "config/store_datei.h"
#include "karte/ziele_pruefen.h"
#include "ordner/kartendatum.h"
#include "ordner/vorschau.h"

namespace ovrel {

// The lock taken next is held to the end, so reading the current settings, saving and replacing
// them form one step.
std::expected<void, std::string> set_config(AppState& app, Config cfg) {
  const Laufwerke& lw = app.umgebung.lw();
  auto config = app.config.sperren();
  // Production, projects, companion, identifiers and labels always come from the current Config,
  // whatever the page sent.
  cfg.production = config->production;
  cfg.projekte = config->projekte;
  cfg.companion = config->companion;
  cfg.kennungen = config->kennungen;
  cfg.etiketten = config->etiketten;
  // Read while the Config lock is held, so it matches the settings being replaced.
  bool offen = app.projekt_offen.kopie();
  if (!offen) {
    cfg.dest_a = config->dest_a;
    cfg.backups = config->backups;
    cfg.benennung = config->benennung;
    cfg.ordner = config->ordner;
    cfg.bericht_notiz = config->bericht_notiz;
  } else {
    // A destination check failure returns here, before anything is written.
    kennungen_erneuern(cfg, false, lw, app.umgebung.fs());
    if (auto fehler = ziele_pruefen(cfg, lw, app.umgebung.fs())) return std::unexpected(*fehler);
  }
  projekt_uebernehmen(cfg);
  // Disk first: the in-memory Config changes only after the save succeeded.
  if (auto ok = store_speichern(app.config_pfad(), config_text(cfg), app.umgebung.fs()); !ok)
    return std::unexpected(ok.error());
  *config = std::move(cfg);
  return {};
}

namespace {

// Whether ovrel can write to the folder `ordner`: a small file of its own is
// made there, written through to the medium and removed again. A file of that
// name already there is left as it is and another name tried. The system's
// reason when it can't.
std::optional<std::string> schreiben_geht_nicht(Dateisystem& fs, const std::filesystem::path& ordner) {
  // Starting at file_exists makes the loop run. Names .ovrel-schreibprobe-0 to -7 are tried in
  // turn, and an existing name fails the exclusive open with file_exists, so the next is tried.
  // For example, with 0 and 1 present, probe 2 is written. Any other open error ends the loop with
  // its message, as does eight taken names.
  std::error_code fehler = std::make_error_code(std::errc::file_exists);
  for (int n = 0; n < 8 && fehler == std::errc::file_exists; ++n) {
    const std::filesystem::path probe = ordner / fmt::format(".ovrel-schreibprobe-{}", n);
    auto datei = fs.schreiben_oeffnen(probe, Anlegen::Exklusiv);
    if (!datei) {
      fehler = datei.error();
      continue;
    }
    const std::byte b{0};
    auto ok = (*datei)->schreiben(std::span(&b, 1));
    if (ok) ok = (*datei)->abschliessen();
    // The file is closed before it is removed.
    datei->reset();
    auto weg = fs.entfernen(probe);
    // Removal is tried even after a failed write, so the probe isn't left behind. A write failure
    // is reported ahead of a removal failure.
    if (!ok) return ok.error().message();
    if (!weg) return weg.error().message();
    return std::nullopt;
  }
  return fehler.message();
}

std::string nicht_beschreibbar(const std::filesystem::path& pfad, const std::string& grund) {
  return pfad_text(pfad) + " can't be used: ovrel can't write to it (" + grund + ")";
}

// The taken settings and the drives they take (the destinations that were on
// another drive), or why they can't be taken.
struct Uebernahme {
  Config neu;
  std::vector<std::filesystem::path> genommen;
};

// vorher holds the destinations that now lie on a drive other than the recorded one. When there
// are none, the message depends on whether the destination check passes.
std::expected<Uebernahme, std::string> uebernahme(const Config& c, const Laufwerke& lw, Dateisystem& fs) {
  std::vector<std::filesystem::path> vorher = fremde_ziele(c, lw, fs);
  if (vorher.empty()) {
    if (auto fehler = ziele_pruefen(c, lw, fs)) return std::unexpected("There is no other drive to use \u2013 " + *fehler);
    return std::unexpected("The drives connected now are the ones you chose \u2013 there is nothing to change");
  }
  Config neu = c;
  // After identifiers are renewed, a destination that is still foreign lies on something that
  // can't be recorded at all.
  kennungen_erneuern(neu, true, lw, fs);
  if (auto fremd = fremde_ziele(neu, lw, fs); !fremd.empty())
    return std::unexpected(pfad_text(fremd.front()) +
                           " can't be used: it isn't on a drive ovrel can record (a network share, a second "
                           "mount of a drive, or the system disk)");
  // A drive that the destination check refuses all the same (a camera card,
  // one too small to be told apart) is not taken either.
  if (auto fehler = ziele_pruefen(neu, lw, fs))
    for (const auto& pfad : vorher)
      if (fehler->find(pfad_text(pfad)) != std::string::npos)
        return std::unexpected(pfad_text(pfad) + " can't be used: " + *fehler);
  // Nor one the system says can't be written (a drive mounted read-only),
  // asked without writing to it: the drive isn't the project's yet.
  for (const auto& pfad : vorher)
    if (auto erlaubt = fs.schreiben_erlaubt(pfad); !erlaubt)
      return std::unexpected(nicht_beschreibbar(pfad, erlaubt.error().message()));
  return Uebernahme{std::move(neu), std::move(vorher)};
}

}  // namespace

std::expected<Config, std::string> uebernommen(const Config& c, const Laufwerke& lw, Dateisystem& fs) {
  auto u = uebernahme(c, lw, fs);
  if (!u) return std::unexpected(u.error());
  return std::move(u->neu);
}

std::expected<void, std::string> platten_uebernehmen(AppState& app, Ereignisse& ereignisse) {
  const Laufwerke& lw = app.umgebung.lw();
  Dateisystem& fs = app.umgebung.fs();
  {
    // The lock spans the takeover check, the write probes and the save, so a set_config can't slip
    // in between.
    auto config = app.config.sperren();
    auto u = uebernahme(*config, lw, fs);
    if (!u) return std::unexpected(u.error());
    // Asked to use them, ovrel tries once that it can write to each drive taken.
    for (const auto& pfad : u->genommen)
      if (auto grund = schreiben_geht_nicht(fs, pfad)) return std::unexpected(nicht_beschreibbar(pfad, *grund));
    if (auto ok = store_speichern(app.config_pfad(), config_text(u->neu), fs); !ok) return std::unexpected(ok.error());
    *config = std::move(u->neu);
  }
  // Sent after the lock is released, and only on success.
  ereignisse.senden("laufwerke", {{"da", true}});
  return {};
}

void cancel_assign(AppState& app, const std::string& volume) { namensfrage_aufgeben(app, volume); }

namespace {

// Anything other than exactly "camera" reads as Operator.
Benennung benennung_von(const std::string& text) { return text == "camera" ? Benennung::Camera : Benennung::Operator; }

// The three arguments of the folder preview commands, in reading order.
struct VorlageArgumente {
  std::string vorlage, projekt;
  Benennung benennung = Benennung::Operator;
};

// Reads vorlage, projekt and benennung in that order and returns the first one's error. All three
// are required.
std::expected<VorlageArgumente, std::string> vorlage_lesen(const Argumente& a) {
  auto vorlage = a.text("vorlage");
  if (!vorlage) return std::unexpected(vorlage.error());
  auto projekt = a.text("projekt");
  if (!projekt) return std::unexpected(projekt.error());
  auto benennung = a.text("benennung");
  if (!benennung) return std::unexpected(benennung.error());
  return VorlageArgumente{std::move(*vorlage), std::move(*projekt), benennung_von(*benennung)};
}

}  // namespace

void befehle_einstellungen(Befehlstabelle& t) {
  t.eintragen("set_config", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto cfg = a.config("cfg");
    if (!cfg) return std::unexpected(cfg.error());
    if (auto ok = set_config(*u.app, std::move(*cfg)); !ok) return std::unexpected(ok.error());
    // The link restarts only after a successful save; a rejected config returns first.
    companion_starten(u.app);
    return json_null;
  });
  t.eintragen("platten_uebernehmen", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    // The application serves as the Ereignisse that receives the "laufwerke" event.
    return null_oder_fehler(platten_uebernehmen(*u.app, *u.anwendung));
  });
  t.eintragen("cancel_assign", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto volume = a.text("volume");
    if (!volume) return std::unexpected(volume.error());
    cancel_assign(*u.app, *volume);
    return json_null;
  });
  t.eintragen("reveal", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto pfad = a.text("path");
    if (!pfad) return std::unexpected(pfad.error());
    return null_oder_fehler(reveal(*pfad, u.app->umgebung.fs()));
  });
  t.eintragen("mitteilung_test", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return null_oder_fehler(mitteilung_test(*u.anwendung));
  });
  t.eintragen("ordner_vorschau", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto v = vorlage_lesen(a);
    if (!v) return std::unexpected(v.error());
    // The preview uses the local day of the environment's current time.
    auto zeile = ordner_vorschau(v->vorlage, v->projekt, v->benennung, lokaler_tag(u.app->umgebung.jetzt()));
    if (!zeile) return std::unexpected(zeile.error());
    return json_textform(*zeile);
  });
  t.eintragen("ordner_beispiele", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto v = vorlage_lesen(a);
    if (!v) return std::unexpected(v.error());
    auto beispiele = ordner_beispiele(v->vorlage, v->projekt, v->benennung, lokaler_tag(u.app->umgebung.jetzt()));
    if (!beispiele) return std::unexpected(beispiele.error());
    // Writes the examples as a JSON array of strings, one element each, in the order returned.
    JsonSchreiber aus(false);
    aus.feld_anfang();
    for (const std::string& b : *beispiele) aus.text(b);
    aus.feld_ende();
    return aus.nehmen();
  });
}

}  // namespace ovrel
