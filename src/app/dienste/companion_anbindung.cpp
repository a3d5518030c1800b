#include "app/dienste/companion_anbindung.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>

#include "app/dienst_adressen.h"
#include "app/dienste/abgleich_stand.h"
#include "companion/companion_kanal.h"
#include "companion/companion_relay.h"
#include "companion/kopplung.h"
#include "companion/relay_post.h"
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

}  // namespace ovrel
