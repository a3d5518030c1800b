// Cards parked for an answer of the user, the answers that start them again
// and the ways they are given up: transitions on the card records of
// AppState (app/karten.h).
//
// A parked card's record waits for a project (or its confirmation), the
// new-files choice or a device name. An answer moves the record back to
// running under the records' one lock before it starts anything, so a double
// click or a stale dialog can't start two threads for one card, and an answer
// for a source that does not wait for it is refused and changes nothing.
//
// The commands run on the shell's main thread, the give-up of a vanished
// volume on the drive watcher.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/befehle/befehl.h"
#include "platform/laufwerke.h"

namespace ovrel {

// Every card waiting for a project runs again: a card thread for each.
void wartende_starten(AppState& app, const KartenStarter& starten);

// The answer to `fortsetzung`: stores `nur_neue` for `volume` and starts its
// card thread; "{} is not waiting for this choice" when the card doesn't.
std::expected<void, std::string> fortsetzung_waehlen(AppState& app, const std::string& volume, bool nur_neue,
                                                     const KartenStarter& starten);

// "Later" to `projekt_waehlen`: every card waiting for a project is given up.
void projektwahl_abbrechen(AppState& app);

// Takes the name question of `volume` out (the card runs again) when it asks
// about `key`; else "{} is not waiting for a name" and nothing changes.
std::expected<void, std::string> namensfrage_nehmen(AppState& app, const std::string& key,
                                                    const std::string& volume);

// "Later" to `unknown_camera`: gives the card up when it waits for a name;
// else changes nothing.
void namensfrage_aufgeben(AppState& app, const std::string& volume);

// A card given up without an answer: its source and its tile's id.
struct AufgegebeneKarte {
  std::filesystem::path quelle;
  std::string kachel;
};

// Gives up every card parked for an answer whose source is `wurzel` or lies
// below it: the volume went away, so the question has no card any more. The
// cards given up, for the page to close their questions.
std::vector<AufgegebeneKarte> geparkte_aufgeben(AppState& app, const std::filesystem::path& wurzel);

}  // namespace ovrel
