// The process-wide slot `companion_kanal` that holds the sending side of the
// running link's queue: empty while no link runs. Any thread may hand a
// message to the link with companion_senden; it never waits beyond the
// slot's lock and never reports anything. The slot is filled by the link's
// start and emptied by its stop. Beside the queue it keeps the phone's state
// (`CompanionStand`) from every tile and sync state handed on, whether a
// link runs or not, so that a link started later (a settings save restarts
// it, a phone paired again after unpairing) sends the phone the whole state,
// not only what changed since. All functions are thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "companion/companion_nachricht.h"
#include "companion/companion_schlange.h"
#include "companion/companion_zustand.h"

namespace ovrel {

// Keeps what the message changes of the phone's state and appends it to the
// running link's queue; with no link running, only the keeping is done.
void companion_senden(CompanionNachricht nachricht);

// The backup-sync state for the link, in the four values the phone reads:
// "off" and "error" {"aus": {}} (the phone has no value for a failed cycle:
// it kept nothing in step, and found no file that differs); "running" and
// "waiting" (files held back for a later cycle) {"laeuft": {}}; "conflict"
// and "incomplete" {"konflikt": {"_0": anzahl}} with the number of items
// affected; any other text {"ok": {}}.
nlohmann::json abgleich_wert(std::string_view zustand, std::uint64_t anzahl);
// Hands abgleich_wert(zustand, anzahl) to companion_senden.
void abgleich_melden(std::string_view zustand, std::uint64_t anzahl);
// The same, only when it differs from the kept state's: the phone hears a
// change once, however often the state is asked for.
void abgleich_aendern(std::string_view zustand, std::uint64_t anzahl);

// Puts a new queue into the slot; the one it held is closed, so its relay
// thread handles what was queued before and ends. Answers the kept state as
// it stands at that moment: the new queue gets every change after it.
CompanionStand companion_kanal_setzen(std::shared_ptr<CompanionSchlange> schlange);
// Empties the slot and closes the queue it held; the kept state stays.
void companion_stoppen();
// Forgets the kept state (a test's fresh start).
void companion_stand_vergessen();
// The program ends: a running link pushes a last state with "online": false.
// Waits until that push returned, at most `frist`; at once when no link runs.
void companion_abmelden(std::chrono::milliseconds frist);
// Whether the slot holds a queue (a link runs).
bool companion_kanal_belegt();

}  // namespace ovrel
