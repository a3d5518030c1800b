// The page command `check_drive`: checks the chosen folder, then starts the
// drive check on a thread of its own and answers at once; the job reports
// through the `check` event.
//
// `check_drive` reads no program state; safe from the command thread. What a
// check finds changed, missing or unreadable goes into the card log and the
// tiles through `befund_eintragen`, on the check's thread; a card folder
// whose drive went away before it was read to its end reaches neither
// `befund_eintragen` nor `ganz_eintragen`.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/befehle/befehl.h"
#include "log/kartenstand.h"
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
// folder and on the drive the check read there (log/kartenstand.h:
// befund_setzen, a check begun at `geprueft`, now when none; its run stored
// again, so the report says it) and its tile turns error with the reason
// "check", in the window through `ereignisse` and on a paired phone through
// the companion link, as every tile does.
//
// A copy belongs to the drive its run wrote it to (`Entry::laufwerke`): a
// check that read another file system there neither sets nor clears a
// finding of the entry, whatever drive the settings record now. For an
// entry that names no drive of its copy (an older version's), the drive the
// settings recorded for the destination that holds `ordner` for the entry's
// production (the project's drive, as "Another drive … is at …" tells it)
// stands for it.
//
// A card still in its reader whose tile says it is already saved with a
// copy in `ordner` is decided again, started through `nochmals` as if it
// were inserted now; a card taken out since keeps its tile, turned to the
// finding (app/kartenfluss/schon_gesichert.h).
void befund_eintragen(AppState& app, Ereignisse& ereignisse, const std::filesystem::path& ordner,
                      const Kartenpruefung& k, std::optional<Pruefbeginn> geprueft = {},
                      const KartenStarter& nochmals = {});
// A check found every file of the copy in `ordner` unchanged, reading its
// medium (not a cache; nothing unreadable, nothing left unread): each verified entry loses its finding on that
// folder and drive (befund_aufheben), and its tile shows its standing then:
// still red while a finding on another drive stands, else as its run ended.
void ganz_eintragen(AppState& app, Ereignisse& ereignisse, const std::filesystem::path& ordner,
                    const Kartenpruefung& k, std::optional<Pruefbeginn> geprueft = {});

}  // namespace ovrel
