#include "app/befehl_verteilen.h"
#include "app/befehle_bereiche.h"
#include "app/mitteilen.h"
#include "app/pruefung_befehle.h"

namespace ovrel {

void befehle_pruefung(Befehlstabelle& t) {
  t.eintragen("check_drive", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto path = a.text("path");
    if (!path) return std::unexpected(path.error());
    PruefungsUmgebung umgebung{.ereignisse = *u.anwendung};
    umgebung.version = u.anwendung->version();
    umgebung.fs = &u.app->umgebung.fs();
    umgebung.utc = [app = u.app] { return std::chrono::time_point_cast<std::chrono::nanoseconds>(app->umgebung.jetzt()); };
    umgebung.mitteilen = mitteilen_mit(u.app, *u.anwendung);
    return null_oder_fehler(check_drive(*path, std::move(umgebung)));
  });
}

}  // namespace ovrel
