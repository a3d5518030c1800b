// The free-space check before an offload writes its first byte. Runs on the
// calling thread and only asks the file system.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dateien.h"

namespace ovrel {

// `ziel` itself when it exists, else its nearest parent that does (the top
// of the path when none does).
std::filesystem::path naechster_ordner(const std::filesystem::path& ziel, Dateisystem& fs);

// Each file's size rounded up to whole allocation units of `block` bytes.
std::uint64_t belegter_platz(std::uint64_t groesse, std::uint64_t block);

// The free space for `ziel`, measured on its nearest existing folder; none
// when the drive can't tell.
std::optional<Speicherplatz> platz_messen(const std::filesystem::path& ziel, Dateisystem& fs);

// Checks `ziel` (measured on its nearest existing folder) for room for files
// of `groessen`, each rounded up to the drive's allocation unit, less the
// room of the files of `ueberschrieben` there that the writes empty first (a
// resume's partial copies). A drive that can't tell its free space passes.
// Fails with "Not enough space on {} ({} free, {} needed)".
std::expected<void, std::string> platz_pruefen(const std::filesystem::path& ziel,
                                               const std::vector<std::uint64_t>& groessen,
                                               Dateisystem& fs,
                                               const std::vector<std::uint64_t>& ueberschrieben = {});

}  // namespace ovrel
