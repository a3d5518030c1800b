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
// case of their letters, or none.
std::optional<std::pair<std::filesystem::path, std::filesystem::path>> gross_kollision(
    const std::vector<std::filesystem::path>& relative_pfade);

// Whether the file system holding the existing folder `ordner` finds a name
// whatever its case: a component of its path that has letters, looked up in
// the other case, leads to the same folder. False when no component on that
// file system has letters to try.
bool ignoriert_gross(Dateisystem& fs, const std::filesystem::path& ordner);

}  // namespace ovrel
