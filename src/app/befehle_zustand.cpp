/*
 * Registers the state commands: the full snapshot, one card run's clip list, the drive list and
 * quitting. get_state passes no known stand.
 */
#include "app/befehl_verteilen.h"
#include "app/befehle_bereiche.h"
#include "app/zustand.h"
#include "detect/platten.h"

namespace ovrel {

void befehle_zustand(Befehlstabelle& t) {
  t.eintragen("get_state", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return zustand_json(*u.app, u.anwendung->version());
  });
  t.eintragen("eintrag_clips", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto production = a.text("production");
    if (!production) return std::unexpected(production.error());
    auto fingerprint = a.text("fingerprint");
    if (!fingerprint) return std::unexpected(fingerprint.error());
    auto started = a.text("started");
    if (!started) return std::unexpected(started.error());
    // The run is picked by production, fingerprint and start, and all three must be readable.
    return eintrag_clips_json(*u.app, *production, *fingerprint, *started);
  });
  t.eintragen("platten", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    // The drive list is built afresh on each call from the environment's drives and file access.
    return json_antwort(platten_json(platten(u.app->umgebung.lw(), u.app->umgebung.fs())));
  });
  t.eintragen("beenden", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    // The application is asked to end with code 0, and the command still answers null.
    u.anwendung->beenden(0);
    return json_null;
  });
}

}  // namespace ovrel
