/*
 * Registers check_drive. It bundles the application's events, its version and a notifier into a
 * Pruefauftrag, then hands that with the path and the environment to check_drive.
 */
#include "app/befehl_verteilen.h"
#include "app/befehle_bereiche.h"
#include "app/mitteilen.h"
#include "app/pruefung_befehle.h"

namespace ovrel {

void befehle_pruefung(Befehlstabelle& t) {
  t.eintragen("check_drive", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto path = a.text("path");
    if (!path) return std::unexpected(path.error());
    Pruefauftrag auftrag{.ereignisse = *u.anwendung};
    auftrag.version = u.anwendung->version();
    auftrag.mitteilen = mitteilen_mit(u.app, *u.anwendung);
    return null_oder_fehler(check_drive(*path, u.app->umgebung, std::move(auftrag)));
  });
}

}  // namespace ovrel
