// The destination gate of a card run: a card starts, and later makes its
// folders, only while every destination is the drive chosen for it. A card
// whose drive is missing or wrong waits for a drive (app/karten.h) and the drive
// watcher starts it again. Runs on the card thread.
#pragma once

#include "app/kartenfluss/durchgang.h"

namespace ovrel {

// Checks `lauf.config`'s destinations. `weiter` when they pass; `parken` when
// a drive is missing ("Drive missing") or wrong ("Wrong drive"), with the
// card's tile saying what it waits for; `ende` for any other failing setting.
Schritt ziele_tor(KartenDurchgang& lauf);

}  // namespace ovrel
