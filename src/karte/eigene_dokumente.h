// A card folder's documents left by a run of this very copy that ended
// before its card-log entry was saved (the program was killed, the machine
// lost power): the newest ASC MHL generation lists exactly the copied files
// with their sizes and XXH3 hashes, and the certificate names that
// generation and its C4 id. A resume then keeps them instead of failing on
// the existing certificate. Reads only; thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <span>

#include "mhl/mhl_generation.h"
#include "offload/dateieintrag.h"
#include "platform/dateien.h"

namespace ovrel {

// The generation of those documents, or none when the folder holds no
// certificate or documents of another copy.
std::optional<MhlGeneration> eigene_dokumente(const std::filesystem::path& kartenordner,
                                              std::span<const Dateieintrag> dokumente, Dateisystem& ablage);

}  // namespace ovrel
