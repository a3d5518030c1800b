// The destination gate of a card run: a card starts, and later makes its
// folders, only while every destination is the drive chosen for it and can
// be written. A card whose drive is missing, wrong or read-only waits for a
// drive (app/karten.h) and the drive watcher starts it again. Runs on the
// card thread.
#pragma once

#include "app/kartenfluss/durchgang.h"

namespace ovrel {

// Checks `lauf.config`'s destinations. `weiter` when they pass and each can
// be written; `parken` when a drive is missing ("Drive missing"), wrong
// ("Wrong drive") or can't be written ("Drive not writable": mounted
// read-only, or without the rights), with the card's tile saying what it
// waits for; `ende` for any other failing setting.
Schritt ziele_tor(KartenDurchgang& lauf);

}  // namespace ovrel
