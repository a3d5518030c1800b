// The areas' registrations: each puts its handlers into the command table.
// One file per area (app/befehle/<area>.cpp).
#pragma once

#include "app/befehle/tabelle.h"

namespace ovrel {

void befehle_zustand(Befehlstabelle& t);        // get_state, platten, beenden
void befehle_projekt(Befehlstabelle& t);        // the project commands
void befehle_einstellungen(Befehlstabelle& t);  // settings, reveal, notifications, folder preview
void befehle_kameras(Befehlstabelle& t);        // the camera registry and naming a parked card's device
void befehle_karte(Befehlstabelle& t);          // parked cards, folder backup, retry, camera names
void befehle_pruefung(Befehlstabelle& t);       // drive check
void befehle_berichte(Befehlstabelle& t);       // report and export
void befehle_update(Befehlstabelle& t);         // updates and feedback
void befehle_companion(Befehlstabelle& t);      // the phone link
void befehle_frameio(Befehlstabelle& t);        // Frame.io

}  // namespace ovrel
