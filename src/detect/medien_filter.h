// Which files of a card are media: the extension tests and the walks that
// list a card's clips, sound files and picture files (through the given
// `Dateisystem`). Pure or read-only; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dateien.h"

namespace ovrel {

// The extension of the path's last component (`erweiterung` of karte_erkennen.h).
std::optional<std::string> medien_endung(const std::filesystem::path& pfad);

// True for an entry that every walk over a card skips with all below it: a
// name that is valid UTF-8 and begins with '.', or a system entry.
bool wird_uebersprungen(const std::filesystem::path& eintrag);

// wav bwf w64 aif mp3 rf64 aiff flac.
bool ist_tondatei(const std::filesystem::path& pfad);

// A clip (the camera clip extensions) or a sound file.
bool ist_aufnahmedatei(const std::filesystem::path& pfad);

// Every clip and sound file below `ordner` (no depth limit, unsorted): hidden
// and system entries and any entry named "ascmhl" are skipped with what lies
// below them; links are not followed; unreadable entries are passed over.
std::vector<std::filesystem::path> clip_dateien(const std::filesystem::path& ordner,
                                                Dateisystem& fs);

// Every picture file (mov mp4 mxf r3d crm braw) below `ordner`, skipping as above
// except "ascmhl".
std::vector<std::filesystem::path> bild_dateien(const std::filesystem::path& ordner,
                                                Dateisystem& fs);

}  // namespace ovrel
