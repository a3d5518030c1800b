// Names of a card that would be one file on a destination that ignores the
// case of names (FAT, exFAT, NTFS as Windows mounts them): found before the
// copy, so that no copy is written over another. Pure apart from the status
// reads; thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dateien.h"

namespace ovrel {

// The first two relative paths (in the given order) that differ only in the
// case of their letters as such a destination folds it, one character to one
// (`zeichenweise_gross`: "É.MOV" and "é.mov" are one name there, "Straße"
// and "STRASSE" two), or none: two files, or two folders above files
// (CLIPS/day and CLIPS/DAY, which such a destination makes one folder), or
// a file and a folder.
std::optional<std::pair<std::filesystem::path, std::filesystem::path>> gross_kollision(
    const std::vector<std::filesystem::path>& relative_pfade);

// Whether the file system holding the existing folder `ordner` finds a name
// whatever its case. Asked of the destination itself: a probe file created in
// `ordner` (and removed again) is looked up in the other case, and answers
// though the folder lists no entry of that name. A folder that can't take the
// probe is asked with the names of its own path instead. Inode numbers are
// never compared: FUSE drivers give each spelling of a name its own.
bool ignoriert_gross(Dateisystem& fs, const std::filesystem::path& ordner);

// The name under which the folder lists the existing entry that `pfad`
// reaches when the folder holds no entry of exactly `pfad`'s name (a
// destination that ignores case); none when the name is its own or nothing
// answers.
std::optional<std::string> anders_geschrieben(Dateisystem& fs, const std::filesystem::path& pfad);

}  // namespace ovrel
