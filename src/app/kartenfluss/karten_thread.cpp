#include "app/kartenfluss/karten_thread.h"

#include <fmt/format.h>

#include <thread>

#include "app/programm_faeden.h"

#include "app/kartenfluss/karte_benennen.h"
#include "app/kartenfluss/karte_identifizieren.h"
#include "app/kartenfluss/karte_kopieren_abschliessen.h"
#include "app/kartenfluss/ziele_tor.h"
#include "detect/laufwerke.h"
#include "karte/karten_ergebnis.h"
#include "karte/ueberlappung.h"
#include "log/jetzt_text.h"
#include "ordner/produktionsordner.h"
#include "platform/dateien.h"
#include "platform/seitenspeicher.h"
#include "base/meldung.h"
#include "base/utf8.h"

namespace ovrel {
namespace {

// A card thread that ends by an exception leaves one diagnostic line.
void beenden_melden(const std::filesystem::path& quelle, std::string_view grund) noexcept {
  try {
    const std::string name = utf8_ersetzt(quelle.native());
    ovrel::melden(grund.empty() ? fmt::format("card thread for {} ended", name)
                                : fmt::format("card thread for {} ended: {}", name, grund));
  } catch (...) {
  }
}

namespace fs = std::filesystem;

Schritt tore(KartenDurchgang& lauf) {
  if (!lauf.app.projekt_offen.kopie()) {
    lauf.parken(KartenZustand::wartet_auf_projekt);
    lauf.melden(Kachelzustand::choose, "Choose a project for this card");
    nlohmann::json daten = nlohmann::json::object();
    daten["label"] = lauf.volume;
    daten["volume"] = lauf.quelle_text;
    lauf.ereignisse.senden("projekt_waehlen", daten);
    return Schritt::parken;
  }
  if (!lauf.app.bestaetigt.kopie()) {
    lauf.parken(KartenZustand::wartet_auf_projekt);
    lauf.melden(Kachelzustand::choose, "Waiting \u2013 confirm the project settings");
    return Schritt::parken;
  }
  lauf.config = lauf.app.config.kopie();
  if (auto s = ziele_tor(lauf); s != Schritt::weiter) return s;
  if (ist_ordnerquelle(lauf.art)) {
    if (auto ordner = ueberlappung(lauf.app.umgebung.fs(), lauf.quelle, alle_produktionsordner(lauf.config))) {
      lauf.melden(Kachelzustand::error, fmt::format("This folder overlaps with the production folder {}", ordner->string()));
      return Schritt::ende;
    }
  }
  return Schritt::weiter;
}

void ablauf(KartenDurchgang& lauf) {
  // A source started without its place (an added folder, a retry) is where it is now.
  const Kartenort jetzt = kartenort(lauf.quelle, lauf.app.umgebung.lw());
  lauf.ort = lauf.app.karten.sperren()->ort_merken(lauf.quelle, jetzt).value_or(jetzt);
  for (auto schritt : {tore, karte_identifizieren, karte_benennen}) {
    // The program ends: the card stops between its steps and starts anew on its next insert.
    if (lauf.halt.stop_requested()) return;
    Schritt s = schritt(lauf);
    if (s == Schritt::ende) lauf.beenden();
    if (s != Schritt::weiter) return;
  }
  if (lauf.halt.stop_requested()) return;
  karte_kopieren_abschliessen(lauf);
}

// One run of the card flow; true when its card is to run again from its
// beginning (`KartenDurchgang::nochmals`).
bool einmal_sichern(AppState& app, Ereignisse& ereignisse, const fs::path& quelle, Kartenquelle art,
                    const KartenHooks& hooks, std::stop_token halt) {
  KartenDurchgang lauf(app, ereignisse, hooks, quelle, art);
  lauf.halt = std::move(halt);
  std::string fehler;
  try {
    ablauf(lauf);
    return lauf.nochmals;
  } catch (const std::exception& e) {
    fehler = e.what();
  } catch (...) {
    fehler = "unexpected failure";
  }
  // Every failure ends as the card's error tile; a running entry becomes an
  // error entry, so the next insertion resumes it.
  try {
    if (lauf.eintrag_offen) {
      lauf.eintrag.status = Kartenstatus::fehler(fehler);
      lauf.eintrag.finished = zeit_text(app.umgebung.jetzt());
      lauf.eintragen();
    }
    lauf.melden(Kachelzustand::error, fehler);
    lauf.beenden();
  } catch (...) {
  }
  return lauf.nochmals;
}

}  // namespace

void karte_sichern(AppState& app, Ereignisse& ereignisse, const fs::path& quelle, Kartenquelle art,
                   const KartenHooks& hooks, std::stop_token halt) {
  // Its record stayed for it: the run after reads the card as inserted now.
  while (einmal_sichern(app, ereignisse, quelle, art, hooks, halt)) {
  }
}

void karten_thread(AppState& app, Ereignisse& ereignisse, const fs::path& quelle, const KartenHooks& hooks,
                   std::stop_token halt) {
  try {
    const Kartenquelle art = app.karten.sperren()->art(quelle);
    karte_sichern(app, ereignisse, quelle, art, hooks, std::move(halt));
    // A card of a large production leaves tens of MiB freed in the
    // allocator's pools (its log saves, its clip lists, the sound sync's
    // lists of earlier cards); they go back to the system.
    freien_speicher_abgeben();
  } catch (const std::exception& e) {
    beenden_melden(quelle, e.what());
  } catch (...) {
    beenden_melden(quelle, "");
  }
}

void karten_thread_abspalten(std::shared_ptr<AppState> app, Ereignisse& ereignisse, fs::path quelle,
                             KartenHooks hooks) {
  const std::string name = "card " + utf8_ersetzt(quelle.native());
  programm_faeden().starten(name, [app = std::move(app), &ereignisse, quelle = std::move(quelle),
                                   hooks = std::move(hooks)](std::stop_token halt) {
    karten_thread(*app, ereignisse, quelle, hooks, std::move(halt));
  });
}

bool karte_beginnen(AppState& app, const KartenStarter& starten, const fs::path& quelle) {
  // Where the card is as it is recognised: its run reads only that card.
  const Kartenort ort = kartenort(quelle, app.umgebung.lw());
  if (!app.karten.sperren()->beginnen(quelle, Kartenquelle::Laufwerk, ort)) return false;
  if (starten) starten(quelle);
  return true;
}

std::function<void(const fs::path&)> karten_starter(std::shared_ptr<AppState> app, Anwendung& anwendung) {
  return [app = std::move(app), &anwendung](const fs::path& quelle) {
    karten_thread_abspalten(app, anwendung, quelle, karten_hooks_fuer(app, anwendung));
  };
}

}  // namespace ovrel
