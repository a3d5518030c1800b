#include "app/befehl_verteilen.h"
#include "app/befehle_bereiche.h"
#include "app/zustand.h"
#include "detect/platten.h"

namespace ovrel {

void befehle_zustand(Befehlstabelle& t) {
  t.eintragen("get_state", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return zustand_json(*u.app, u.anwendung->version());
  });
  t.eintragen("platten", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return json_antwort(platten_json(platten(u.app->umgebung.lw(), u.app->umgebung.fs())));
  });
  t.eintragen("beenden", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    u.anwendung->beenden(0);
    return json_null;
  });
}

}  // namespace ovrel
