// How the sound-sync service tells the causes it holds in the program
// (app/dienste/ton_sync_dienst.h): as "notice" events to the window, once no
// card of the card table is being read or copied or waits for the user's
// answer, and the drive watcher has looked at the drives twice since. A card
// that waits for a project or a drive is not waited for.
#pragma once

#include <memory>

#include "app/app_state.h"
#include "app/dienste/ton_sync_dienst.h"
#include "base/ereignisse.h"

namespace ovrel {

// Whether a card is being read or copied, or waits for the new-files choice or a name.
bool karte_kommt(const Kartenbestand& karten);

// Holds `app` weakly: once it is gone, the causes are dropped untold.
// `ereignisse` must live as long as `app`.
TonSyncDienst::Ausgabe ton_sync_ausgabe(const std::shared_ptr<AppState>& app, Ereignisse& ereignisse);

}  // namespace ovrel
