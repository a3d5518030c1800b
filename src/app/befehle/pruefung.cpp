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
#include "app/dienste/companion_anbindung.h"
#include "app/dienste/mitteilen.h"
#include "base/anzahl_text.h"
#include "base/meldung.h"
#include "base/pfad_text.h"
#include "karte/karte_melden.h"
#include "base/groesse_text.h"
#include "log/jetzt_text.h"
#include "log/kartenstand.h"
#include "log/log_datei.h"
#include "mhl/kartenordner_finden.h"
#include "platform/geraetename.h"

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
                      const Kartenpruefung& k, std::string geprueft) {
  if (geprueft.empty()) geprueft = zeit_text(app.umgebung.jetzt());
  const std::vector<Entry> betroffen = eintraege_mit_kopie_in(app, ordner);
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
      const bool geaendert = befund_setzen(jetzt, Befund{*eigen, geprueft, k.abweichend.size(), k.fehlend.size()});
      neu = jetzt;
      return geaendert;
    });
    if (!neu) continue;
    // Marked and sent in one hold of the card table's lock: a tile of the
    // card's own run is sent before it or not at all (app/kartenfluss/durchgang.h).
    auto bestand = app.karten.sperren();
    const std::string kachel = bestand->kachel_des_laufs(e);
    bestand->befundene_kacheln.insert(kachel);
    stand_melden(karten, kachel, *neu, {});
  }
}

void ganz_eintragen(AppState& app, Ereignisse& ereignisse, const std::filesystem::path& ordner,
                    const Kartenpruefung& k, std::string geprueft) {
  // Reads that may have come from a cache prove nothing of the medium.
  if (k.fehler || k.aus_cache || !k.fehlend.empty() || !k.abweichend.empty()) return;
  if (geprueft.empty()) geprueft = zeit_text(app.umgebung.jetzt());
  const std::vector<Entry> betroffen = eintraege_mit_kopie_in(app, ordner);
  KartenHooks hooks;
  hooks.companion_senden = companion_karte;
  KartenEreignisse karten(ereignisse, hooks, *app.umgebung.uhr);
  const std::string gefunden =
      fmt::format("the drive check found every file unchanged in {}", pfad_text(ordner));
  for (const Entry& e : betroffen) {
    std::optional<Entry> neu;
    log_lauf_aendern(app, e, [&](Entry& jetzt) {
      if (!befund_aufheben(jetzt, pfad_text(ordner), geprueft)) return false;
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
    const std::string geprueft = zeit_text(u.app->umgebung.jetzt());
    auftrag.version = u.anwendung->version();
    auftrag.mitteilen = mitteilen_mit(u.app, *u.anwendung);
    // The card's tile and its card-log entry say what the check found: a
    // copy changed or missing, or whole again.
    auftrag.beanstandet = [app = u.app, anwendung = u.anwendung, geprueft](const std::filesystem::path& ordner,
                                                                           const Kartenpruefung& k) {
      befund_eintragen(*app, *anwendung, ordner, k, geprueft);
    };
    auftrag.ganz = [app = u.app, anwendung = u.anwendung, geprueft](const std::filesystem::path& ordner,
                                                                    const Kartenpruefung& k) {
      ganz_eintragen(*app, *anwendung, ordner, k, geprueft);
    };
    // The check counts as running from its start to its end: closing the
    // window asks meanwhile, since quitting would cut its ASC MHL generations off.
    auto starten = [app = u.app](std::function<void()> arbeit) {
      // Counted down when the job is gone, run or not.
      ++app->laufwerkspruefungen;
      auto laeuft = std::shared_ptr<std::atomic<unsigned>>(&app->laufwerkspruefungen,
                                                           [app](std::atomic<unsigned>* n) { --*n; });
      pruefung_starten([laeuft, arbeit = std::move(arbeit)] { arbeit(); });
    };
    return null_oder_fehler(check_drive(*path, u.app->umgebung, std::move(auftrag), starten));
  });
}

}  // namespace ovrel
