// The page command `check_drive`: checks the chosen folder, then starts the
// drive check on a thread of its own and answers at once; the job reports
// through the `check` event.
//
// `check_drive` reads no program state; safe from the command thread. What a
// check finds changed goes into the card log and the tiles through
// `befund_eintragen`, on the check's thread.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "app/app_state.h"
#include "sync/laufwerkspruefung.h"

namespace ovrel {

// Starts `arbeit` on a new thread of the program's owner
// (app/programm_faeden.h); throws std::system_error when the system refuses one.
using ThreadStarter = std::function<void(std::function<void()> arbeit)>;
void pruefung_starten(std::function<void()> arbeit);

// Answers "{path} is not reachable" when `path` is no readable folder, "No
// card folders with ASC MHL found here" when the search finds none, and
// "Couldn't start the drive check ({reason})" when no thread can be had;
// otherwise starts `laufwerkspruefung` in `umgebung` with `auftrag` (host
// name and version filled in when empty). The job's own failures never
// escape it.
std::expected<void, std::string> check_drive(const std::string& path, const Umgebung& umgebung,
                                             Pruefauftrag auftrag, const ThreadStarter& starten = pruefung_starten);

// Every verified entry with a copy in `ordner` gets the finding on that
// folder (log/kartenstand.h: befund_setzen, a check begun at `geprueft`,
// now when empty; its run stored again, so the report says it) and its tile
// turns error with the reason "check", in the window through `ereignisse`
// and on a paired phone through the companion link, as every tile does.
void befund_eintragen(AppState& app, Ereignisse& ereignisse, const std::filesystem::path& ordner,
                      const Kartenpruefung& k, std::string geprueft = {});
// A check found every file of the copy in `ordner` unchanged, reading its
// medium (not a cache): each verified entry loses its finding on that
// folder (befund_aufheben), and its tile shows its standing then: still red
// while a finding on another drive stands, else as its run ended.
void ganz_eintragen(AppState& app, Ereignisse& ereignisse, const std::filesystem::path& ordner,
                    const Kartenpruefung& k, std::string geprueft = {});

}  // namespace ovrel
