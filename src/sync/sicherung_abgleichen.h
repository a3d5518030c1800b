// One pass of the backup sync over one backup: every file of the production
// folder on the main drive that the backup lacks is copied to it (once it is
// at least 60 s old); a file that exists on both with different sizes is a
// conflict and stays as it is on the backup. Nothing on a backup is ever
// replaced or deleted.
//
// The walk is the card walk's (offload/dateilauf.h): hidden names and system
// folders are left out, links are not followed. A card folder's "ascmhl"
// history is copied only to a backup whose card folder has no history of its
// own (a card folder the sync rebuilds or completes), so it carries the same
// record as the main drive's; a history on the backup belongs to the drive it
// describes and is left alone, so a generation a drive check appended on the
// main drive is never carried to a backup that wasn't checked.
//
// A card folder (one holding an ASC MHL generation) goes whole or not at all:
// before its first copy the free space of the backup is measured, and one
// whose missing files don't fit there is left out and named. Within a card
// folder the card's files are copied first, then the certificate page and
// the checksum lists, then the history; the documents wait while a file of
// the card waits. So a card folder the pass couldn't finish never carries the
// records of a finished backup, and the next pass completes it.
//
// Runs on the caller's thread; reads the clock once per pass.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/umgebung.h"

namespace ovrel {

struct Abgleichergebnis {
  std::vector<std::string> konflikte;  // relative paths, "/" between components
  // Files not copied for their names: a name the backup can't store, or one
  // it takes for another file's. "{relative path} – {why}".
  std::vector<std::string> namen;
  std::uint64_t kopiert = 0;
  std::uint64_t bytes = 0;
  std::uint64_t wartend = 0;  // missing on the backup, changed less than 60 s ago
  bool abgebrochen = false;   // the pass stopped early because `abbrechen` said so
  // "{card folder} doesn't fit on {drive} – {needed} needed, {free} free"
  std::vector<std::string> passt_nicht;
  // Where a pass that stopped early (`abgebrochen`) left the backup short,
  // set whenever it stopped: "{card folder} on {drive} is unfinished" for a
  // card folder it had begun, "{card folder} is not on {drive} yet" for one
  // the backup lacks, "{file} is not on {drive} yet" for a file outside any.
  std::optional<std::string> unfertig;
};

inline constexpr std::chrono::seconds abgleich_wartezeit{60};

// Asked before every copy; true ends the pass at once, quietly.
using AbgleichAbbrechen = std::function<bool()>;

// Files, drives and the clock come from `umgebung`. Errors end the pass at the
// first one: "Couldn't read {path} ({system text})" for the walk, or the copy's
// text (datei_verifiziert_kopieren), within a card folder as "{card folder} on
// {drive} is unfinished: {text}". {drive} is the backup drive's label, else
// the name of the folder holding the backup folder. A source folder that is missing or no
// folder gives an empty result.
std::expected<Abgleichergebnis, std::string> sicherung_abgleichen(const std::filesystem::path& quelle,
                                                                  const std::filesystem::path& sicherung,
                                                                  const Umgebung& umgebung,
                                                                  const AbgleichAbbrechen& abbrechen = {});

}  // namespace ovrel
