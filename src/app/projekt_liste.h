// Keeping the project list in step with the open project. The open project
// has no record of its own: its values are the top-level fields of Config
// (production, dest_a, backups, benennung, ordner, kennungen, bericht_notiz).
//
// The operations on a Config take no lock: callers hold the settings lock
// while they run on the shared Config, or run them on a private copy.
// `karten_aktiv` takes the locks it needs itself (see there).
#pragma once

#include <vector>

#include "app/app_state.h"
#include "config/config.h"
#include "config/projekt.h"
#include "log/entry.h"
#include "platform/laufwerke.h"

namespace ovrel {

// Stores the open production's settings in `projekte`: replaces the values of
// the project of that exact (trimmed) name, keeping its place, name and
// `angelegt`, or appends a new one. A blank production changes nothing.
void projekt_uebernehmen(Config& c);

// Makes `p` the open production; the project open until now keeps its latest
// settings, and `p` is stored (appended with an empty `angelegt` when new).
void produktion_setzen(Config& c, Projekt p);

// Rebuilds `kennungen` and `dateisysteme` for the current destinations: a
// recorded identity stays unless `erneuern`; otherwise (and for a new
// destination) the identity of the drive now connected is read, keeping the
// recorded one when none can be. The system volume is never taken, and on
// renewal only a drive the drive list offers. `etiketten` follows: the label
// of the drive connected now where it is the recorded one (none when its
// label is blank), else the label recorded before. Then `projekt_uebernehmen`.
void kennungen_erneuern(Config& c, bool erneuern, const Laufwerke& lw, Dateisystem& fs);

// The stored projects in order, then one project derived from the card log
// for every production with entries but no project of that exact name, the
// production with the newest entry first.
std::vector<Projekt> projekt_liste(const std::vector<Projekt>& projekte, const std::vector<Entry>& entries);

// True when a card source runs that is not waiting for a project choice.
// Takes the lock of the card records; call it before taking the settings lock.
bool karten_aktiv(AppState& app);

}  // namespace ovrel
