// How the rest of the program reaches the companion link (the paired phone
// and watch): starting and stopping it from the application's state, and
// handing it notifications. The link runs while the `companion` setting is
// on and companion.json holds a pairing record; every start replaces a
// running link, whose relay thread handles what was queued for it and ends,
// and the new link sends the phone the whole state again: every tile as it
// was last handed on (also while no link ran: a phone paired again after
// unpairing gets them) and the backup-sync state as the window shows it now.
// Callable from any thread; never fails or blocks its caller.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_state.h"

namespace ovrel {

// Starts, restarts or stops the link by the setting and the pairing record.
// The relay thread holds its own reference to `app` and reports failures as
// single lines on standard error; `companion_beenden` waits for it.
void companion_starten(const std::shared_ptr<AppState>& app);
// The same with the relay at `endpunkt` (tests point it at a local server).
void companion_starten(const std::shared_ptr<AppState>& app, std::string_view endpunkt);

// Pushes a last state with "online": false to a paired phone (within half
// of `hoechstens`), stops the link and waits, at most `hoechstens` in all,
// until every relay thread
// has handled what was queued for it and ended; true when none runs. The
// program's end calls it before the process goes, so no relay request is
// still under way while the libraries are torn down.
bool companion_beenden(std::chrono::milliseconds hoechstens);

// Hands a notification to the link; dropped when no link runs. Never waits.
void companion_mitteilung(const std::string& titel, const std::string& text);

// Hands a card tile (`Kachel`) to the link; `endgueltig` is false only while
// the card is read or copied. Dropped when no link runs. Never waits.
void companion_karte(const nlohmann::json& kachel, bool endgueltig);

// Hands the link the window's history as it draws it now: a history tile
// for every card-log run of the open project (its red finding included),
// the newest 40 of them, in place of the history before; none while no
// project is open. `aufraeumen`: a project was opened or left, and the tiles
// of cards that ended go too, as the window clears them. Nothing while the
// card log still loads (its load calls this again). Calls are taken in the
// order they read the state. Kept for a link started later; never waits for
// one.
void companion_verlauf(AppState& app, bool aufraeumen);

}  // namespace ovrel
