// The card flow's reading step: fingerprint and probe, the tile's new id,
// and the card log's decisions (already saved, resume, only new files).
// Runs on the card thread; takes the shared locks one at a time.
#pragma once

#include "app/kartenfluss/durchgang.h"

namespace ovrel {

Schritt karte_identifizieren(KartenDurchgang& lauf);

}  // namespace ovrel
