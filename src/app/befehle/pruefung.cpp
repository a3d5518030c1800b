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

std::string befund_text(const std::filesystem::path& ordner, const Kartenpruefung& k) {
  std::string befund;
  if (!k.abweichend.empty()) befund = anzahl_text(k.abweichend.size(), "file changed", "files changed");
  if (!k.fehlend.empty())
    befund += (befund.empty() ? "" : " and ") + anzahl_text(k.fehlend.size(), "file missing", "files missing");
  return fmt::format("{} \u2013 the drive check found {} in {}", pruefbefund_anfang, befund, pfad_text(ordner));
}

void befund_eintragen(AppState& app, Ereignisse& ereignisse, const std::filesystem::path& ordner,
                      const Kartenpruefung& k) {
  const std::string text = befund_text(ordner, k);
  const auto gleich = [&](const std::string& pfad) {
    return !pfad.empty() && std::filesystem::path(pfad).lexically_normal() == ordner.lexically_normal();
  };
  std::vector<Entry> betroffen;
  {
    auto entries = app.entries.sperren();
    for (const Entry& e : entries->eintraege())
      if (e.status.art == Kartenstatus::Art::Verifiziert &&
          (gleich(e.dest_a) || std::ranges::any_of(sicherungen_von(e), gleich)))
        betroffen.push_back(eintrag_kopieren(e));
  }
  // The tile reaches the window and the companion link as a card run's does.
  KartenHooks hooks;
  hooks.companion_senden = companion_karte;
  KartenEreignisse karten(ereignisse, hooks, *app.umgebung.uhr);
  // The finding takes the place of the run's tile, the card's own when it ran
  // since the start, and shows the folder the check is about.
  const std::string ordner_text = pfad_text(ordner);
  for (const Entry& e : betroffen) {
    // Only the warning is the check's: the entry keeps what its card's run
    // or the sound sync wrote meanwhile, and a run no longer verified keeps its own.
    bool gilt = false;
    log_lauf_aendern(app, e, [&](Entry& jetzt) {
      if (jetzt.status.art != Kartenstatus::Art::Verifiziert) return false;
      gilt = true;
      if (jetzt.warnung == text) return false;
      jetzt.warnung = text;
      return true;
    });
    if (!gilt) continue;
    // Marked and sent in one hold of the card table's lock: a tile of the
    // card's own run is sent before it or not at all (app/kartenfluss/durchgang.h).
    auto bestand = app.karten.sperren();
    const std::string kachel = bestand->kachel_des_laufs(e);
    bestand->befundene_kacheln.insert(kachel);
    karte_melden(karten, Kartenkopf{kachel, e.device, e.kameramann, e.card_no, e.fingerprint}, Kachelzustand::error,
                 text, 1.0, kachelgrund::geprueft, ordner_text);
  }
}

void befehle_pruefung(Befehlstabelle& t) {
  t.eintragen("check_drive", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto path = a.text("path");
    if (!path) return std::unexpected(path.error());
    Pruefauftrag auftrag{.ereignisse = *u.anwendung};
    auftrag.version = u.anwendung->version();
    auftrag.mitteilen = mitteilen_mit(u.app, *u.anwendung);
    // The card's tile and its card-log entry say what the check found.
    auftrag.beanstandet = [app = u.app, anwendung = u.anwendung](const std::filesystem::path& ordner,
                                                                 const Kartenpruefung& k) {
      befund_eintragen(*app, *anwendung, ordner, k);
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
