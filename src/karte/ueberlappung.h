// Whether an added folder overlaps a production folder: copying the main
// drive's production into itself, or a folder that holds it, would never end
// well. Reads the disk only to make paths canonical; thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/dateien.h"

namespace ovrel {

// The first production folder (as given) that holds `quelle` or lies in it,
// component by component, both made canonical where possible.
std::optional<std::filesystem::path> ueberlappung(Dateisystem& fs, const std::filesystem::path& quelle,
                                                  const std::vector<std::filesystem::path>& produktionsordner);

}  // namespace ovrel
