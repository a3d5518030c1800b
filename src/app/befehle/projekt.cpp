#include "app/befehle/projekt.h"

#include <algorithm>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "app/befehle/bereiche.h"
#include "app/befehle/verteilen.h"
#include "app/dienste/abgleich_stand.h"
#include "app/dienste/companion_anbindung.h"
#include "app/kartenfluss/geparkte_karten.h"
#include "app/projekt_liste.h"
#include "base/json_schreiben.h"
#include "base/utf8.h"
#include "config/projektname.h"
#include "karte/ziele_pruefen.h"
#include "log/jetzt_text.h"
#include "log/log_datei.h"

namespace ovrel {
namespace {

constexpr const char* besetzt_wechseln = "A card is still being backed up \u2013 switch projects when it is done";
constexpr const char* besetzt_anlegen = "A card is still being backed up \u2013 create the project when it is done";
constexpr const char* besetzt_loeschen = "A card is still being backed up \u2013 delete the project when it is done";
constexpr const char* besetzt_schliessen = "A card is still being backed up \u2013 go to projects when it is done";

// How the project's drives stand: the main drive is reachable when its
// folder is on a file system other than the system volume, and on the
// recorded one where there is one; each destination whose drive is missing,
// or where another drive is at its place, is named.
void laufwerke_lesen(ProjektInfo& info, const Projekt& p, const Laufwerke& lw, Dateisystem& fs) {
  Config c;
  c.dest_a = p.dest_a;
  c.backups = p.backups;
  c.kennungen = p.kennungen;
  c.dateisysteme = p.dateisysteme;
  for (const auto& [ziel, stand] : ziel_staende(c, lw, fs)) {
    if (ziel == p.dest_a) info.erreichbar = stand != ZielStand::fehlt;
    if (ziel.empty()) continue;
    if (stand == ZielStand::fehlt) info.fehlen.push_back(ziel);
    if (stand == ZielStand::fremd) info.fremd.push_back(ziel);
  }
}

std::vector<Projekt> liste_unter_log_sperre(AppState& app, const Config& c) {
  auto entries = app.entries.sperren();
  return projekt_liste(c.projekte, *entries);
}

void geoeffnet(AppState& app) {
  app.projekt_offen.setzen(true);
  app.bestaetigt.setzen(false);
  // The phone shows the project's history and backup sync as the window now
  // does: the history first, so that the state pushed with the sync's holds it.
  companion_verlauf(app, true);
  abgleich_mitteilen(app);
}

// The window shows the projects' overview: the phone shows no project's
// tiles and the backup sync as hidden, as the window does.
void verlassen(AppState& app) {
  companion_verlauf(app, true);
  abgleich_mitteilen(app);
}

}  // namespace

std::vector<ProjektInfo> projekte(AppState& app) {
  Config c = app.config.kopie();
  std::vector<ProjektInfo> liste;
  std::vector<Projekt> gelesen;  // the record behind each entry of `liste`
  {
    // While the card log still loads at start, the list has the projects of
    // the settings, marked so, and doesn't wait for it on the window's thread.
    static const std::vector<Entry> keine;
    auto geladen = app.entries.sperren_wenn_da();
    const std::vector<Entry>& entries = geladen ? (*geladen)->eintraege() : keine;
    bool offen = app.projekt_offen.kopie();
    for (const Projekt& p : projekt_liste(c.projekte, entries)) {
      ProjektInfo info{p.name, p.dest_a, p.backups, p.ordner, p.etiketten};
      info.laedt = !geladen;
      std::optional<std::string> letzte;
      std::map<Kartenstand::Art, Standzahl> staende;
      for (const Entry& e : entries) {
        if (e.production != p.name) continue;
        // Only a card verified on its medium is counted as saved, as the footer
        // and the report count it; one a drive check found changed, and one
        // not verified on its medium, are counted apart.
        const Kartenstand::Art art = kartenstand(e).art;
        Standzahl& zahl = staende.try_emplace(art, Standzahl{.art = art}).first->second;
        zahl.karten += 1;
        zahl.bytes += e.bytes;
        if (e.status.art == Kartenstatus::Art::Verifiziert && (!letzte || e.finished > *letzte)) letzte = e.finished;
      }
      for (const auto& [art, zahl] : staende) {
        if (art == Kartenstand::Art::Verifiziert) info.karten = zahl.karten, info.bytes = zahl.bytes;
        if (art == Kartenstand::Art::Beanstandet) info.geaendert = zahl.karten, info.geaendert_bytes = zahl.bytes;
        if (art == Kartenstand::Art::NichtAufMedium) info.ungeprueft = zahl.karten, info.ungeprueft_bytes = zahl.bytes;
        info.kartenlog.push_back(zahl);
      }
      info.zuletzt = letzte.value_or(p.angelegt);
      info.aktiv = offen && p.name == c.production;
      liste.push_back(std::move(info));
      gelesen.push_back(p);
    }
  }
  // The drives are read with no lock held, each project's once.
  for (std::size_t i = 0; i < liste.size(); ++i)
    laufwerke_lesen(liste[i], gelesen[i], app.umgebung.lw(), app.umgebung.fs());
  std::ranges::stable_sort(liste, [](const ProjektInfo& a, const ProjektInfo& b) {
    if (a.zuletzt != b.zuletzt) return a.zuletzt > b.zuletzt;
    return a.name < b.name;
  });
  return liste;
}

std::expected<std::string, std::string> projekte_json(const std::vector<ProjektInfo>& liste) {
  JsonSchreiber aus(false);
  aus.feld_anfang();
  for (const ProjektInfo& p : liste) {
    bool gueltig = utf8_gueltig(p.dest_a.native()) &&
                   std::ranges::all_of(p.backups, [](const auto& b) { return utf8_gueltig(b.native()); });
    if (!gueltig) return std::unexpected(json_fehler("path contains invalid UTF-8 characters"));
    aus.objekt_anfang();
    aus.feld("name", p.name);
    aus.feld("dest_a", p.dest_a);
    aus.feld("backups", p.backups);
    aus.feld("ordner", p.ordner);
    etiketten_feld(aus, p.etiketten);
    aus.feld("karten", p.karten);
    aus.feld("bytes", p.bytes);
    if (p.geaendert != 0) {
      aus.feld("geaendert", p.geaendert);
      aus.feld("geaendert_bytes", p.geaendert_bytes);
    }
    if (p.ungeprueft != 0) {
      aus.feld("ungeprueft", p.ungeprueft);
      aus.feld("ungeprueft_bytes", p.ungeprueft_bytes);
    }
    if (!p.kartenlog.empty()) {
      aus.schluessel("kartenlog");
      aus.feld_anfang();
      for (const Standzahl& z : p.kartenlog) {
        aus.objekt_anfang();
        aus.feld("stand", kartenstand_name(z.art));
        aus.feld("karten", z.karten);
        aus.feld("bytes", z.bytes);
        aus.objekt_ende();
      }
      aus.feld_ende();
    }
    aus.feld("zuletzt", p.zuletzt);
    aus.feld("aktiv", p.aktiv);
    aus.feld("erreichbar", p.erreichbar);
    if (!p.fehlen.empty()) aus.feld("fehlen", p.fehlen);
    if (!p.fremd.empty()) aus.feld("fremd", p.fremd);
    if (p.laedt) aus.feld("laedt", true);
    aus.objekt_ende();
  }
  aus.feld_ende();
  return aus.nehmen();
}

std::expected<void, std::string> projekt_oeffnen(AppState& app, const std::string& name, const KartenStarter& starten) {
  if (karten_aktiv(app) && app.config.sperren()->production != name) return std::unexpected(besetzt_wechseln);
  {
    auto config = app.config.sperren();
    // A project of the settings opens while the card log still loads at
    // start; only one that the log alone knows waits for it.
    std::vector<Projekt> liste = config->projekte;
    if (std::ranges::find(liste, name, &Projekt::name) == liste.end()) liste = liste_unter_log_sperre(app, *config);
    auto gefunden = std::ranges::find(liste, name, &Projekt::name);
    if (gefunden == liste.end()) return std::unexpected("Project not found");
    // A name only the card log knows may not be usable as a folder.
    if (auto fehler = projektname_pruefen(name)) return std::unexpected(*fehler);
    produktion_setzen(*config, *gefunden);
    config_speichern(*config, app.config_pfad(), app.umgebung.fs());
  }
  geoeffnet(app);
  wartende_starten(app, starten);
  return {};
}

std::expected<void, std::string> projekt_anlegen(AppState& app, Projekt projekt, const KartenStarter& starten) {
  const Laufwerke& lw = app.umgebung.lw();
  if (karten_aktiv(app)) return std::unexpected(besetzt_anlegen);
  projekt.name = std::string(leerraum_trimmen(projekt.name));
  std::erase_if(projekt.backups, [](const std::filesystem::path& p) { return p.empty(); });
  if (auto fehler = projektname_pruefen(projekt.name)) return std::unexpected(*fehler);
  {
    auto config = app.config.sperren();
    std::vector<Projekt> liste = liste_unter_log_sperre(app, *config);
    if (std::ranges::any_of(liste, [&](const Projekt& p) { return gleich_ohne_ascii_gross(p.name, projekt.name); }))
      return std::unexpected(fmt::format("A project named \u201c{}\u201d already exists", projekt.name));
    Config probe = *config;
    produktion_setzen(probe, projekt);
    kennungen_erneuern(probe, true, lw, app.umgebung.fs());
    if (auto fehler = ziele_pruefen(probe, lw, app.umgebung.fs())) return std::unexpected(*fehler);
    projekt.angelegt = zeit_text(app.umgebung.jetzt());
    projekt.kennungen = probe.kennungen;
    projekt.dateisysteme = probe.dateisysteme;
    projekt.etiketten = probe.etiketten;
    config->projekte.push_back(projekt);
    produktion_setzen(*config, projekt);
    config_speichern(*config, app.config_pfad(), app.umgebung.fs());
  }
  geoeffnet(app);
  wartende_starten(app, starten);
  return {};
}

std::expected<void, std::string> projekt_loeschen(AppState& app, const std::string& name) {
  if (karten_aktiv(app)) return std::unexpected(besetzt_loeschen);
  LogAbzug abzug;
  bool ist_offen = false;
  {
  auto config = app.config.sperren();
  auto entries = app.entries.sperren();
  std::vector<Projekt> liste = projekt_liste(config->projekte, *entries);
  if (std::ranges::find(liste, name, &Projekt::name) == liste.end()) return std::unexpected("Project not found");
  ist_offen = leerraum_trimmen(config->production) == name;
  if (ist_offen) app.projekt_offen.setzen(false);
  std::erase_if(config->projekte, [&](const Projekt& p) { return p.name == name; });
  if (ist_offen) config->production.clear();
  config_speichern(*config, app.config_pfad(), app.umgebung.fs());
  entries->entfernen_wenn([&](const Entry& e) { return e.production == name; });
  abzug = log_abziehen(entries->geteilt(), app.log_pfad());
  }
  log_abzug_speichern(abzug, app.umgebung.fs());
  if (ist_offen) verlassen(app);
  return {};
}

std::expected<void, std::string> projekt_bestaetigen(AppState& app, const KartenStarter& starten) {
  const Laufwerke& lw = app.umgebung.lw();
  if (!app.projekt_offen.kopie()) return std::unexpected("Open a project first");
  {
    auto config = app.config.sperren();
    if (auto fehler = ziele_pruefen(*config, lw, app.umgebung.fs())) return std::unexpected(*fehler);
    kennungen_erneuern(*config, false, lw, app.umgebung.fs());
    config_speichern(*config, app.config_pfad(), app.umgebung.fs());
  }
  app.bestaetigt.setzen(true);
  wartende_starten(app, starten);
  return {};
}

std::expected<void, std::string> projekt_schliessen(AppState& app) {
  if (karten_aktiv(app)) return std::unexpected(besetzt_schliessen);
  app.projekt_offen.setzen(false);
  app.bestaetigt.setzen(false);
  verlassen(app);
  return {};
}

void befehle_projekt(Befehlstabelle& t) {
  t.eintragen("projekte", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return projekte_json(projekte(*u.app));
  });
  t.eintragen("projekt_oeffnen", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto name = a.text("name");
    if (!name) return std::unexpected(name.error());
    return null_oder_fehler(projekt_oeffnen(*u.app, *name, u.karten_starten));
  });
  t.eintragen("projekt_anlegen", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto projekt = a.projekt("projekt");
    if (!projekt) return std::unexpected(projekt.error());
    return null_oder_fehler(projekt_anlegen(*u.app, std::move(*projekt), u.karten_starten));
  });
  t.eintragen("projekt_loeschen", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto name = a.text("name");
    if (!name) return std::unexpected(name.error());
    return null_oder_fehler(projekt_loeschen(*u.app, *name));
  });
  t.eintragen("projekt_bestaetigen", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return null_oder_fehler(projekt_bestaetigen(*u.app, u.karten_starten));
  });
  t.eintragen("projekt_schliessen", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return null_oder_fehler(projekt_schliessen(*u.app));
  });
}

}  // namespace ovrel
