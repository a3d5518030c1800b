/*
 * Registers the three companion commands, which answer with the JSON text of the companion
 * functions. Pairing and unpairing reach relay_endpunkt through dienst_adresse.
 */
#include "app/befehle_bereiche.h"
#include "app/companion_befehle.h"
#include "app/dienst_adressen.h"

namespace ovrel {

void befehle_companion(Befehlstabelle& t) {
  t.eintragen("companion_status", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return companion_status(u.app).dump();
  });
  t.eintragen("companion_koppeln", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    auto ergebnis = companion_koppeln(u.app, dienst_adresse(relay_endpunkt));
    if (!ergebnis) return std::unexpected(ergebnis.error());
    // Invalid UTF-8 in the pairing answer is replaced instead of making dump throw.
    return ergebnis->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  });
  t.eintragen("companion_entkoppeln", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return companion_entkoppeln(u.app, dienst_adresse(relay_endpunkt)).dump();
  });
}

}  // namespace ovrel
