// The page command `check_drive`: checks the chosen folder, then starts the
// drive check on a thread of its own and answers at once; the job reports
// through the `check` event.
//
// Reads no program state; safe from the command thread.
#pragma once

#include <expected>
#include <functional>
#include <string>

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

}  // namespace ovrel
