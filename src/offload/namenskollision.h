// Names of a card that would be one file on a destination that ignores the
// case of names (FAT, exFAT, NTFS as Windows mounts them): found before the
// copy, so that no copy is written over another. Pure apart from the status
// reads; thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dateien.h"

namespace ovrel {

// How a destination takes names.
enum class Namensart {
  genau,        // each name its own, whatever its bytes (ext4, XFS, tmpfs …)
  gross_blind,  // one name whatever its case, folded as `zeichenweise_gross` (FAT, NTFS)
  exfat,        // exFAT: folded through its up-case table (`exfat_gross`), and
                // only names `exfat_speicherbar` allows
};

// How the file system holding the existing folder `ordner` takes names:
// exFAT by its type, whatever driver serves it; any other that finds a
// name whatever its case (`ignoriert_gross`) as `gross_blind`.
Namensart namensart(Dateisystem& fs, const std::filesystem::path& ordner);

// The name as a destination of `art` compares it: two names are one entry
// there exactly when these are equal.
std::string namen_falten(Namensart art, std::string_view name);

// The first two relative paths (in the given order) that differ only in the
// case of their letters as a destination of `art` folds it (`namen_falten`:
// "É.MOV" and "é.mov" are one name there, "Straße" and "STRASSE" two; on
// exFAT "Ⓐ.MOV" and "ⓐ.MOV" one), or none: two files, or two folders above
// files (CLIPS/day and CLIPS/DAY, which such a destination makes one
// folder), or a file and a folder.
std::optional<std::pair<std::filesystem::path, std::filesystem::path>> gross_kollision(
    const std::vector<std::filesystem::path>& relative_pfade, Namensart art = Namensart::gross_blind);

// Why exFAT can't store the single name `name`, or none when it can: "bytes
// that aren't UTF-8 text", "a control character", "the character “:”" (and
// so for " * / < > ? \ |). No name on a card is longer than it takes.
std::optional<std::string> exfat_speicherbar(std::string_view name);

// The first of the relative paths (in the given order) with a name that
// exFAT can't store, in a folder or as the file, and why (`exfat_speicherbar`).
std::optional<std::pair<std::filesystem::path, std::string>> exfat_unspeicherbar(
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
// destination that ignores case, folding as exFAT or as the others do);
// none when the name is its own or nothing answers.
std::optional<std::string> anders_geschrieben(Dateisystem& fs, const std::filesystem::path& pfad);

// Where a folder between `oben` and `pfad`, or `pfad` itself, is answered
// by an entry of another name (`anders_geschrieben`, folder by folder): the
// path under which the entry `pfad` reaches is listed, so a copy at `pfad`
// would land in another file's place. None when every name is its own or
// nothing answers.
std::optional<std::filesystem::path> anders_benannt(Dateisystem& fs, const std::filesystem::path& oben,
                                                    const std::filesystem::path& pfad);

}  // namespace ovrel
