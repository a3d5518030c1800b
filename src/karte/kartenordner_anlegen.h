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

// A resumed card's folders made again where they are gone (deleted, or lost
// with a drive's file system): each missing folder of `ordner` that is one
// of the project's card folders now (`aktuell`, on drives the destination
// check passed) is made with its missing parents. A folder elsewhere is
// left for the copy to name. Fails with "{path}: {error}".
std::expected<void, std::string> fehlende_kartenordner_anlegen(Dateisystem& fs, const Kartenordner& ordner,
                                                              const Kartenordner& aktuell);

}  // namespace ovrel
