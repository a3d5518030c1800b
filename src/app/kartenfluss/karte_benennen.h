// The card flow's naming step: the device and its name (parking an unknown
// device), the card number and folder, the folders on every destination and
// the running card-log entry. Runs on the card thread; takes the registry
// and card-log locks one at a time.
#pragma once

#include "app/kartenfluss/durchgang.h"

namespace ovrel {

Schritt karte_benennen(KartenDurchgang& lauf);

}  // namespace ovrel
