// The card flow's naming step: the device and its name (parking an unknown
// device), the card number and folder, the folders on every destination and
// the running card-log entry. Runs on the card thread; takes the registry
// and card-log locks one at a time.
#pragma once

#include "app/kartenfluss/durchgang.h"

namespace ovrel {

// A resume's running entry is written by its copy, once the copies it
// relies on are proved (`laufend_eintragen`).
Schritt karte_benennen(KartenDurchgang& lauf);

// Writes the run's entry as running (taking the place of the run it
// resumes) and waits until it is on the disk.
void laufend_eintragen(KartenDurchgang& lauf);

}  // namespace ovrel
