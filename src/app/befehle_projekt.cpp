/*
 * Registers the project commands: listing, opening, creating, deleting, confirming and closing.
 * Opening, creating and confirming also pass on the environment's karten_starten, while deleting
 * and closing act on the state alone. Every action but the listing reports through
 * null_oder_fehler. An argument that can't be read returns its error before the action runs.
 */
#include "app/befehl_verteilen.h"
#include "app/befehle_bereiche.h"
#include "app/projekt_befehle.h"

namespace ovrel {
void befehle_projekt(Befehlstabelle& t) {
  t.eintragen("projekte", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return projekte_json(projekte(*u.app));
  });
  t.eintragen("projekt_oeffnen", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto name = a.text("name");
    if (!name) return std::unexpected(name.error());
    return null_oder_fehler(projekt_oeffnen(*u.app, *name, u.karten_starten));
  });
  t.eintragen("projekt_anlegen", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto projekt = a.projekt("projekt");
    if (!projekt) return std::unexpected(projekt.error());
    // The parsed project is moved into projekt_anlegen and not touched afterwards.
    return null_oder_fehler(projekt_anlegen(*u.app, std::move(*projekt), u.karten_starten));
  });
  t.eintragen("projekt_loeschen", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto name = a.text("name");
    if (!name) return std::unexpected(name.error());
    return null_oder_fehler(projekt_loeschen(*u.app, *name));
  });
  t.eintragen("projekt_bestaetigen", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return null_oder_fehler(projekt_bestaetigen(*u.app, u.karten_starten));
  });
  t.eintragen("projekt_schliessen", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return null_oder_fehler(projekt_schliessen(*u.app));
  });
}

}  // namespace ovrel
