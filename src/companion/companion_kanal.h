// The process-wide slot `companion_kanal` that holds the sending side of the
// running link's queue: empty while no link runs. Any thread may hand a
// message to the link with companion_senden; it never waits beyond the
// slot's lock and never reports anything. The slot is filled by the link's
// start and emptied by its stop. Beside the queue it keeps the phone's state
// (`CompanionStand`) from every tile and sync state the link was handed, so
// that a link started in its place (a settings save restarts it) begins
// from it; the link's stop forgets it. All functions are thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "companion/companion_nachricht.h"
#include "companion/companion_schlange.h"
#include "companion/companion_zustand.h"

namespace ovrel {

// Appends the message to the running link's queue; dropped when no link runs.
void companion_senden(CompanionNachricht nachricht);

// The backup-sync state for the link, in the four values the phone reads:
// "off" {"aus": {}}; "running" and "waiting" (files held back for a later
// cycle) {"laeuft": {}}; "conflict", "incomplete" and "error" {"konflikt":
// {"_0": anzahl}} with the number of items affected; any other text {"ok": {}}.
nlohmann::json abgleich_wert(std::string_view zustand, std::uint64_t anzahl);
// Hands abgleich_wert(zustand, anzahl) to companion_senden.
void abgleich_melden(std::string_view zustand, std::uint64_t anzahl);

// Puts a new queue into the slot; the one it held is closed, so its relay
// thread handles what was queued before and ends. Answers the kept state as
// it stands at that moment: the new queue gets every change after it.
CompanionStand companion_kanal_setzen(std::shared_ptr<CompanionSchlange> schlange);
// Empties the slot and closes the queue it held; the kept state is forgotten.
void companion_stoppen();
// The program ends: a running link pushes a last state with "online": false.
// Waits until that push returned, at most `frist`; at once when no link runs.
void companion_abmelden(std::chrono::milliseconds frist);
// Whether the slot holds a queue (a link runs).
bool companion_kanal_belegt();

}  // namespace ovrel
