/*
 * Registers the card-flow commands: leaving the project choice, choosing how a waiting card
 * continues, saving chosen folders and repeating a run by its fingerprint. Each reads its
 * arguments in order and answers with the first one missing or of the wrong kind; those that may
 * start a card pass on the environment's karten_starten.
 */
#include "app/befehle/verteilen.h"
#include "app/befehle/bereiche.h"
#include "app/kartenfluss/geparkte_karten.h"
#include "app/kartenfluss/ordner_sichern.h"

namespace ovrel {

void befehle_karte(Befehlstabelle& t) {
  t.eintragen("projektwahl_abbrechen", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    projektwahl_abbrechen(*u.app);
    return json_null;
  });
  t.eintragen("fortsetzung_waehlen", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto volume = a.text("volume");
    if (!volume) return std::unexpected(volume.error());
    // Read as a truth value and passed on unchanged as the choice of how the card continues.
    auto nur_neue = a.wahrheit("nurNeue");
    if (!nur_neue) return std::unexpected(nur_neue.error());
    return null_oder_fehler(fortsetzung_waehlen(*u.app, *volume, *nur_neue, u.karten_starten));
  });
  t.eintragen("ordner_sichern", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto pfade = a.texte("pfade");
    if (!pfade) return std::unexpected(pfade.error());
    return null_oder_fehler(ordner_sichern(*u.app, *pfade, u.karten_starten));
  });
  t.eintragen("wiederholen", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto fingerprint = a.text("fingerprint");
    if (!fingerprint) return std::unexpected(fingerprint.error());
    return null_oder_fehler(wiederholen(*u.app, *fingerprint, u.karten_starten));
  });
}

}  // namespace ovrel
