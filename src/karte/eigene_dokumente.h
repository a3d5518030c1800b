// A card folder's documents left by a run of this very copy that ended
// before its card-log entry was saved (the program was killed, the machine
// lost power): the newest ASC MHL generation lists exactly the copied files
// with their sizes and XXH3 hashes, and the certificate names that
// generation and its C4 id. A resume then keeps them instead of failing on
// the existing certificate, and replaces those a crash left torn. Thread-safe
// apart from the removal, which runs on the card's own thread.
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

// Removes what a run of this copy that was ended while it wrote its documents
// left of them in the card folder, so that they are written whole: the
// temporary files of new records, a certificate page that is empty or cut off
// (the start of a page of this program without its end), and a checksum list
// that is the start of the list this copy writes but not all of it. A copied
// file of the card (`dokumente`) of the same name is never touched, nor
// anything else. Not thread-safe against a writer of the same folder.
void zerrissene_dokumente_entfernen(const std::filesystem::path& kartenordner,
                                    std::span<const Dateieintrag> dokumente, Dateisystem& ablage);

}  // namespace ovrel
