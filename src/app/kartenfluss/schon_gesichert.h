// Cards in readers whose run ended "Already saved": when a drive check then
// finds the copy one rests on changed or missing, the card still in its
// reader is decided again, as if it were inserted now, on its own tile; it
// is then saved again, never "Already saved" beside the check's red tile.
// A card taken out since is left alone; its tile shows the finding. A
// finding that comes while the card's own run still holds its record (it
// is just ending) leaves that run to decide the card again
// (`schon_gesichert_loslassen`).
//
// The cards are remembered by program state, each with where it was
// recognised, its tile and the card folders of its saved copy; a card
// started again at its source since is decided anew by its own run.
// Thread-safe: the locks are taken only for moments, never while the drives
// are asked or a tile is sent.
#pragma once

#include <filesystem>
#include <vector>

#include "app/app_state.h"
#include "app/befehle/befehl.h"
#include "app/kartenfluss/durchgang.h"
#include "base/ereignisse.h"
#include "log/entry.h"

namespace ovrel {

// The card of `lauf` is about to end "Already saved" with its copies in the
// card folders `ordner`. Only a card in a reader is remembered. From now on
// a finding on one of those folders decides the card again.
void schon_gesichert_merken(KartenDurchgang& lauf, std::vector<std::filesystem::path> ordner);

// The card of `lauf` is not to end "Already saved" after all (its run
// decides it again): it is no longer remembered.
void schon_gesichert_vergessen(KartenDurchgang& lauf);

// The run of `lauf` ends and lets go of its source's record (app/karten.h);
// false, and the record stays, when a finding came on a copy the run called
// the card saved in while the run still held it: the run starts the card
// again then.
bool schon_gesichert_loslassen(KartenDurchgang& lauf);

// A drive check found the copy in the card folder `ordner` changed or
// missing; `stand` is the entry of that copy as it stands now. Every card
// remembered with a copy at or below `ordner` (names folded as its drive
// folds them) is forgotten; one still where it was recognised is started
// again through `starten` with its tile, one taken out (or with no
// `starten`) gets its tile turned to the standing of `stand`, sent through
// `karten`.
void schon_gesicherte_nochmals(AppState& app, Ereignisse& karten, const KartenStarter& starten,
                               const std::filesystem::path& ordner, const Entry& stand);

}  // namespace ovrel
