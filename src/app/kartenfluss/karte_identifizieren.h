// The card flow's reading step: fingerprint and probe, the tile's new id,
// and the card log's decisions (already saved, resume, only new files).
// Runs on the card thread; takes the shared locks one at a time.
#pragma once

#include "app/kartenfluss/durchgang.h"

namespace ovrel {

Schritt karte_identifizieren(KartenDurchgang& lauf);

// A card whose copy proved it another than the interrupted run it was to
// resume takes up the next run of its pieces (`weitere_fortsetzungen`),
// with the answer that run's folder was started with; false when none is
// left.
bool naechste_fortsetzung(KartenDurchgang& lauf);

}  // namespace ovrel
