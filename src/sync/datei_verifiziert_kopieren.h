// The backup sync's copy of one file: written to a temporary file beside the
// target, proven by reading it back, and only then given the target's name,
// never replacing anything.
//
// Runs on the caller's thread; calls for different targets may run at once.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "platform/dateien.h"
#include "platform/dateien.h"

namespace ovrel {

enum class Kopierausgang {
  Kopiert,         // the target now holds the verified copy
  ZielErschienen,  // a target appeared meanwhile; it was left alone
};

// The temporary file for `ziel`: ".ovrel-sync-" and the target's name, in its folder.
std::filesystem::path sync_temp_pfad(const std::filesystem::path& ziel);

// Copies `quelle` to `ziel`, creating the target's folders. The temporary
// file is created exclusively (a stale one of that name removed first; a
// link there is removed, never followed), its XXH3-64 from the read is
// compared with a read-back of the written file, and it is renamed without
// replacing. Errors: "{path}: {system text}" naming the folder, source,
// temporary file or target that failed, or "Checksum mismatch: {target}".
// The temporary file is removed on every path but a failed removal.
std::expected<Kopierausgang, std::string> datei_verifiziert_kopieren(
    const std::filesystem::path& quelle, const std::filesystem::path& ziel,
    Dateisystem& fs);

}  // namespace ovrel
