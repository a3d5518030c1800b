// Cards parked for an answer of the user, the answers that start them again
// and the ways they are given up.
//
// A parked card keeps its source in `laufend` and sits in the record of its
// question: `warten_auf_projekt` (a project, or its confirmation),
// `warten_auf_wahl` (only the new files, or all) or `warten_auf_namen` (a
// device name). An answer takes the source out of its record under that
// record's lock before it starts anything, so a double click or a stale
// dialog can't start two threads for one card, and an answer for a source
// that does not wait for it is refused and changes nothing.
//
// Each call takes one AppState lock at a time. The commands run on the
// shell's main thread, the give-up of a vanished volume on the drive watcher.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/befehle/befehl.h"
#include "platform/laufwerke.h"

namespace ovrel {

// Takes every source waiting for a project and starts a card thread for each
// (they stay in `laufend`).
void wartende_starten(AppState& app, const KartenStarter& starten);

// The answer to `fortsetzung`: stores `nur_neue` for `volume` and starts its
// card thread; "{} is not waiting for this choice" when the card doesn't.
std::expected<void, std::string> fortsetzung_waehlen(AppState& app, const std::string& volume, bool nur_neue,
                                                     const KartenStarter& starten);

// "Later" to `projekt_waehlen`: every source waiting for a project is given up.
void projektwahl_abbrechen(AppState& app);

// Takes the name question of `volume` out when it asks about `key`; else
// "{} is not waiting for a name" and nothing changes.
std::expected<void, std::string> namensfrage_nehmen(AppState& app, const std::string& key,
                                                    const std::string& volume);

// "Later" to `unknown_camera`: gives the card up when it waits for a name;
// else changes nothing.
void namensfrage_aufgeben(AppState& app, const std::string& volume);

// Forgets the sources: out of `laufend`, their folder kind and any stored
// new-files answer dropped. The caller has taken them out of their record.
void karten_aufgeben(AppState& app, const std::vector<std::filesystem::path>& quellen);

// Gives up every card parked for an answer whose source is `wurzel` or lies
// below it: the volume went away, so the question has no card any more.
void geparkte_aufgeben(AppState& app, const std::filesystem::path& wurzel);

}  // namespace ovrel
