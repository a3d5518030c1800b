#include "app/dienste/companion_anbindung.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>

#include "app/dienst_adressen.h"
#include "app/dienste/abgleich_stand.h"
#include "companion/companion_kanal.h"
#include "companion/companion_relay.h"
#include "companion/kopplung.h"
#include "companion/relay_post.h"
#include "karte/kachel.h"
#include "base/faeden.h"
#include "base/meldung.h"
#include "platform/geraetename.h"

namespace ovrel {
namespace {

void zeile_melden(std::string_view zeile) { melden(zeile); }

// The relay threads: the running link's, and those of replaced links still
// handling what was queued for them.
Faeden& relay_faeden() {
  static auto* faeden = new Faeden;  // never destroyed: `companion_beenden` waits for its threads
  return *faeden;
}

}  // namespace

void companion_starten(const std::shared_ptr<AppState>& app, std::string_view endpunkt) {
  bool an = app->config.sperren()->companion;
  auto kopplung = kopplung_lesen(kopplung_pfad(app->datenordner));
  if (!an || !kopplung) {
    companion_stoppen();
    return;
  }
  RelayStart start{std::string(endpunkt), std::move(*kopplung), geraetename(),
                   [app]() -> std::string {
                     if (!app->projekt_offen.kopie()) return {};
                     return app->config.sperren()->production;
                   },
                   zeile_melden};
  auto schlange = std::make_shared<CompanionSchlange>();
  // The new link starts from what the phone was shown, not from nothing, and
  // with the backup sync as the window shows it now.
  abgleich_mitteilen(*app);
  start.stand = companion_kanal_setzen(schlange);
  try {
    relay_faeden().starten("companion relay", [start = std::move(start), schlange](std::stop_token) mutable {
      companion_relay(std::move(start), *schlange);
      schlange->aufgeben();
    });
  } catch (const std::system_error& e) {
    zeile_melden(std::string("Companion: ") + e.what());
    schlange->aufgeben();
    companion_stoppen();
  }
}

void companion_starten(const std::shared_ptr<AppState>& app) { companion_starten(app, dienst_adresse(relay_endpunkt)); }

bool companion_beenden(std::chrono::milliseconds hoechstens) {
  const auto ende = std::chrono::steady_clock::now() + hoechstens;
  // A paired phone learns that the program is gone, not only that it fell silent.
  companion_abmelden(hoechstens / 2);
  companion_stoppen();
  const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(ende - std::chrono::steady_clock::now());
  return relay_faeden().abwarten(std::max(rest, std::chrono::milliseconds(0)));
}

void companion_mitteilung(const std::string& titel, const std::string& text) {
  companion_senden(CompanionNachricht{CompanionNachricht::Mitteilung{titel, text}});
}

void companion_karte(const nlohmann::json& kachel, bool endgueltig) {
  companion_senden(CompanionNachricht{CompanionNachricht::Karte{kachel, endgueltig}});
}

void companion_verlauf(AppState& app, bool aufraeumen) {
  // Read and handed on under one lock: the history handed on last is made of
  // the newest state (a card log loaded at start that read the project open
  // doesn't bring its tiles back after the project closed meanwhile).
  static std::mutex reihe;
  std::lock_guard lock(reihe);
  CompanionNachricht::Verlauf verlauf;
  const bool offen = app.projekt_offen.kopie();
  if (!offen && !aufraeumen) return;
  if (offen) {
    const std::string production = app.config.sperren()->production;
    auto entries = app.entries.sperren_wenn_da();
    if (!entries) return;
    for (const Entry& e : **entries)
      if (e.production == production) verlauf.kacheln.push_back(verlauf_kachel(e));
  }
  // The phone shows the newest 40 tiles: older history never reaches it.
  verlauf.kacheln = neueste_kacheln(std::move(verlauf.kacheln));
  if (aufraeumen)
    for (int i = 0; i <= static_cast<int>(Kachelzustand::error); ++i) {
      const auto z = static_cast<Kachelzustand>(i);
      if (zustand_beendet(z)) verlauf.endzustaende.emplace_back(zustand_text(z));
    }
  companion_senden(CompanionNachricht{std::move(verlauf)});
}

}  // namespace ovrel
