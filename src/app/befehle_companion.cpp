#include "app/befehle_bereiche.h"
#include "app/companion_befehle.h"

namespace ovrel {

void befehle_companion(Befehlstabelle& t) {
  t.eintragen("companion_status", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return companion_status(u.app).dump();
  });
  t.eintragen("companion_koppeln", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    auto ergebnis = companion_koppeln(u.app);
    if (!ergebnis) return std::unexpected(ergebnis.error());
    return ergebnis->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  });
  t.eintragen("companion_entkoppeln", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return companion_entkoppeln(u.app).dump();
  });
}

}  // namespace ovrel
