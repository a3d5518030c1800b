// Creating a new card's folder on every destination: missing parents first,
// then the card folder itself, which must not exist yet. Nothing that exists
// is touched. Runs on the calling thread; two cards can't both create one
// folder.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "ordner/produktionsordner.h"
#include "platform/dateien.h"

namespace ovrel {

// The main drive's card folder, then each backup's. The first failure ends:
// "Folder {ordner_text} already exists – stopped", or "{path}: {error}".
std::expected<void, std::string> kartenordner_anlegen(Dateisystem& fs, const Kartenordner& ordner,
                                                     std::string_view ordner_text);

}  // namespace ovrel
