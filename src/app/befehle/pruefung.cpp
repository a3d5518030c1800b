#include "app/befehle/pruefung.h"

#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <algorithm>
#include <exception>
#include <system_error>

#include "app/befehle/bereiche.h"
#include "app/programm_faeden.h"
#include "app/befehle/verteilen.h"
#include "app/kartenfluss/durchgang.h"
#include "app/kartenfluss/log_eintragen.h"
#include "app/kartenfluss/schon_gesichert.h"
#include "app/dienste/companion_anbindung.h"
#include "app/dienste/mitteilen.h"
#include "base/anzahl_text.h"
#include "base/meldung.h"
#include "base/pfad_text.h"
#include "detect/laufwerke.h"
#include "karte/karte_melden.h"
#include "base/groesse_text.h"
#include "log/jetzt_text.h"
#include "log/kartenstand.h"
#include "log/log_datei.h"
#include "mhl/kartenordner_finden.h"
#include "platform/geraetename.h"
#include "platform/laufwerke.h"

namespace ovrel {

void pruefung_starten(std::function<void()> arbeit) {
  programm_faeden().starten("drive check", [arbeit = std::move(arbeit)](std::stop_token) { arbeit(); });
}

std::expected<void, std::string> check_drive(const std::string& path, const Umgebung& umgebung,
                                             Pruefauftrag auftrag, const ThreadStarter& starten) {
  if (path.empty() || !ist_ordner(umgebung.fs(), path))
    return std::unexpected(fmt::format("{} is not reachable", path));
  if (kartenordner_finden(umgebung.fs(), path).kartenordner.empty())
    return std::unexpected("No card folders with ASC MHL found here");
  if (auftrag.hostname.empty()) auftrag.hostname = geraetename();
  if (auftrag.version.empty()) auftrag.version = OVREL_VERSION;
  try {
    starten([path, umgebung, auftrag = std::move(auftrag)] {
      try {
        laufwerkspruefung(path, umgebung, auftrag);
      } catch (const std::exception& e) {
        melden("the drive check of " + path + " stopped: " + e.what());
      } catch (...) {
        melden("the drive check of " + path + " stopped");
      }
    });
  } catch (const std::system_error& e) {
    return std::unexpected(fmt::format("Couldn't start the drive check ({})", e.what()));
  }
  return {};
}

namespace {

// The verified entries with a copy in `ordner`, copied out under the log lock.
std::vector<Entry> eintraege_mit_kopie_in(AppState& app, const std::filesystem::path& ordner) {
  std::vector<Entry> aus;
  const std::string text = pfad_text(ordner);
  auto entries = app.entries.sperren();
  for (const Entry& e : entries->eintraege())
    if (e.status.art == Kartenstatus::Art::Verifiziert && ordner_des_eintrags(e, text)) aus.push_back(eintrag_kopieren(e));
  return aus;
}

// Whether the check read another drive at the place of the entry's copy in
// `ordner` than the one the settings recorded there for the entry's
// production: its file system's identity differs from the recorded one.
// Asked only of an entry that names no drive of that copy (an older
// version's): one that does is judged by it (log/kartenstand.h), whatever
// drive the settings record now. False where no drive was recorded or the
// check couldn't tell its drive.
bool anderes_laufwerk(const Config& c, const Entry& e, const std::filesystem::path& ordner,
                      const std::string& gelesen) {
  if (gelesen.empty()) return false;
  if (kopien_laufwerk(e, pfad_text(ordner), gelesen) != Kopienlaufwerk::Ungenannt) return false;
  auto pruefen = [&](const std::filesystem::path& dest_a, const std::vector<std::filesystem::path>& backups,
                     const Kennungen& dateisysteme) {
    std::vector<std::filesystem::path> ziele{dest_a};
    ziele.insert(ziele.end(), backups.begin(), backups.end());
    for (const auto& z : ziele) {
      if (z.empty() || !pfad_enthaelt(z, ordner)) continue;
      auto eintrag = dateisysteme.find(pfad_text(z));
      if (eintrag == dateisysteme.end()) continue;
      return dateisystem_teile(eintrag->second).id != gelesen;
    }
    return false;
  };
  if (c.production == e.production) return pruefen(c.dest_a, c.backups, c.dateisysteme);
  for (const Projekt& p : c.projekte)
    if (p.name == e.production) return pruefen(p.dest_a, p.backups, p.dateisysteme);
  return false;
}

// The tile a run's standing gives it after a check: red with its findings
// while one stands, else as its run ended (green, or amber when its copies
// weren't verified on the medium), with what this check found.
void stand_melden(KartenEreignisse& karten, const std::string& kachel, const Entry& e, const std::string& gefunden) {
  const Kartenstand stand = kartenstand(e);
  const Kartenkopf kopf{kachel, e.device, e.kameramann, e.card_no, e.fingerprint};
  if (stand.art == Kartenstand::Art::Beanstandet) {
    karte_melden(karten, kopf, Kachelzustand::error, stand.text, 1.0, kachelgrund::geprueft,
                 stand.befunde.front().ordner);
    return;
  }
  const std::string meldung =
      fmt::format("{} \u00b7 {} \u00b7 {}", anzahl_text(e.files, "file"), groesse_text(e.bytes), gefunden);
  if (stand.art == Kartenstand::Art::NichtAufMedium)
    karte_melden(karten, kopf, Kachelzustand::warn, fmt::format("{} \u00b7 {}", meldung, stand.hinweis), 1.0,
                 kachelgrund::cache, e.dest_a);
  else if (!stand.hinweis.empty())
    karte_melden(karten, kopf, Kachelzustand::warn, fmt::format("{} \u00b7 {}", meldung, stand.hinweis), 1.0,
                 stand.hinweis.starts_with("verified \u2013 not in the ASC MHL") ? kachelgrund::ausgelassen
                                                                              : std::string_view{},
                 e.dest_a);
  else
    karte_melden(karten, kopf, sicherungen_von(e).empty() ? Kachelzustand::single : Kachelzustand::done, meldung, 1.0,
                 {}, e.dest_a);
}

}  // namespace

void befund_eintragen(AppState& app, Ereignisse& ereignisse, const std::filesystem::path& ordner,
                      const Kartenpruefung& k, std::optional<Pruefbeginn> geprueft, const KartenStarter& nochmals) {
  if (!geprueft) geprueft = pruefbeginn(app.umgebung.jetzt());
  const std::vector<Entry> betroffen = eintraege_mit_kopie_in(app, ordner);
  const Config config = app.config.kopie();
  // The tile reaches the window and the companion link as a card run's does.
  KartenHooks hooks;
  hooks.companion_senden = companion_karte;
  KartenEreignisse karten(ereignisse, hooks, *app.umgebung.uhr);
  for (const Entry& e : betroffen) {
    // Only the finding on this folder is the check's: the entry keeps what
    // its card's run or the sound sync wrote meanwhile, and its findings on
    // other drives; a run no longer verified keeps its own.
    std::optional<Entry> neu;
    log_lauf_aendern(app, e, [&](Entry& jetzt) {
      const auto eigen = ordner_des_eintrags(jetzt, pfad_text(ordner));
      if (jetzt.status.art != Kartenstatus::Art::Verifiziert || !eigen) return false;
      if (anderes_laufwerk(config, jetzt, ordner, k.laufwerk_id)) return false;
      const bool geaendert =
          befund_setzen(jetzt, Befund{*eigen, geprueft->text, k.abweichend.size(), k.fehlend.size(), k.laufwerk_id,
                                      geprueft->ns, k.unlesbar.size()});
      neu = jetzt;
      return geaendert;
    });
    if (!neu) continue;
    // Marked and sent in one hold of the card table's lock: a tile of the
    // card's own run is sent before it or not at all (app/kartenfluss/durchgang.h).
    {
      auto bestand = app.karten.sperren();
      const std::string kachel = bestand->kachel_des_laufs(e);
      bestand->befundene_kacheln.insert(kachel);
      stand_melden(karten, kachel, *neu, {});
    }
    // A card still in its reader said to be saved in this copy is decided again.
    schon_gesicherte_nochmals(app, karten, nochmals, ordner, *neu);
  }
}

void ganz_eintragen(AppState& app, Ereignisse& ereignisse, const std::filesystem::path& ordner,
                    const Kartenpruefung& k, std::optional<Pruefbeginn> geprueft) {
  // Reads that may have come from a cache prove nothing of the medium.
  if (k.fehler || k.aus_cache || k.nicht_gelesen || k.hat_probleme()) return;
  if (!geprueft) geprueft = pruefbeginn(app.umgebung.jetzt());
  const std::vector<Entry> betroffen = eintraege_mit_kopie_in(app, ordner);
  const Config config = app.config.kopie();
  KartenHooks hooks;
  hooks.companion_senden = companion_karte;
  KartenEreignisse karten(ereignisse, hooks, *app.umgebung.uhr);
  const std::string gefunden =
      fmt::format("the drive check found every file unchanged in {}", pfad_text(ordner));
  for (const Entry& e : betroffen) {
    std::optional<Entry> neu;
    log_lauf_aendern(app, e, [&](Entry& jetzt) {
      if (anderes_laufwerk(config, jetzt, ordner, k.laufwerk_id)) return false;
      if (!befund_aufheben(jetzt, pfad_text(ordner), k.laufwerk_id, *geprueft)) return false;
      neu = jetzt;
      return true;
    });
    if (!neu) continue;
    // The finding on this drive is gone: the tile shows what stands now, and
    // once none does, the card's tile takes events again.
    auto bestand = app.karten.sperren();
    const std::string kachel = bestand->kachel_des_laufs(e);
    if (kartenstand(*neu).art != Kartenstand::Art::Beanstandet) bestand->befundene_kacheln.erase(kachel);
    stand_melden(karten, kachel, *neu, gefunden);
  }
}

void befehle_pruefung(Befehlstabelle& t) {
  t.eintragen("check_drive", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto path = a.text("path");
    if (!path) return std::unexpected(path.error());
    Pruefauftrag auftrag{.ereignisse = *u.anwendung};
    // Every finding of this check is known by when it began.
    const Pruefbeginn geprueft = pruefbeginn(u.app->umgebung.jetzt());
    auftrag.version = u.anwendung->version();
    auftrag.mitteilen = mitteilen_mit(u.app, *u.anwendung);
    // From now until its word on a card folder, a card whose earlier copy
    // lies there waits for it: the check may find it changed.
    auto pruefung = u.app->pruefungen.beginnen(*path);
    // The card's tile and its card-log entry say what the check found: a
    // copy changed or missing, or whole again.
    auftrag.beanstandet = [app = u.app, anwendung = u.anwendung, geprueft, pruefung,
                           nochmals = u.karten_starten](const std::filesystem::path& ordner,
                                                                          const Kartenpruefung& k) {
      befund_eintragen(*app, *anwendung, ordner, k, geprueft, nochmals);
      pruefung->gesprochen(ordner);
    };
    auftrag.ganz = [app = u.app, anwendung = u.anwendung, geprueft, pruefung](const std::filesystem::path& ordner,
                                                                              const Kartenpruefung& k) {
      ganz_eintragen(*app, *anwendung, ordner, k, geprueft);
      pruefung->gesprochen(ordner);
    };
    // The check counts as running from its start to its end: closing the
    // window asks meanwhile, since quitting would cut its ASC MHL generations off.
    auto starten = [app = u.app, pruefung](std::function<void()> arbeit) {
      // Counted down when the job is gone, run or not.
      ++app->laufwerkspruefungen;
      auto laeuft = std::shared_ptr<std::atomic<unsigned>>(&app->laufwerkspruefungen,
                                                           [app](std::atomic<unsigned>* n) { --*n; });
      // Its folders it said nothing of are no longer waited for once it ended.
      pruefung_starten([laeuft, pruefung, arbeit = std::move(arbeit)] {
        arbeit();
        pruefung->beenden();
      });
    };
    return null_oder_fehler(check_drive(*path, u.app->umgebung, std::move(auftrag), starten));
  });
}

}  // namespace ovrel
