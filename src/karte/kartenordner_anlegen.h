// Creating a new card's folder on every destination: missing parents first,
// then the card folder itself, which must not exist yet. Nothing that exists
// is touched, and what a run made is known, so that it can be taken away
// again where it landed in a bare mount folder (a drive unmounted on the
// way). Runs on the calling thread; two cards can't both create one folder.
// The card runs of this process make and remove their folders one at a time,
// so that a run never takes away an empty parent another run is making its
// folder in; a parent removed from outside meanwhile is made again.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ordner/produktionsordner.h"
#include "platform/dateien.h"

namespace ovrel {

// The main drive's card folder, then each backup's. Folders are made one
// level at a time, and each one made is added to `angelegt`, in the order
// made. The first failure ends: "Folder {ordner_text} already exists –
// stopped", or "Couldn't create the folder {name} in {folder}: {error}" for
// the level that couldn't be made.
std::expected<void, std::string> kartenordner_anlegen(Dateisystem& fs, const Kartenordner& ordner,
                                                     std::string_view ordner_text,
                                                     std::vector<std::filesystem::path>& angelegt);

// A resumed card's folders made again where they are gone (deleted, or lost
// with a drive's file system): each missing folder of `ordner` that is one
// of the project's card folders now (`aktuell`, on drives the destination
// check passed) is made with its missing parents, each added to `angelegt`.
// A folder elsewhere is left for the copy to name. Fails with "Couldn't
// create the folder {name} in {folder}: {error}".
std::expected<void, std::string> fehlende_kartenordner_anlegen(Dateisystem& fs, const Kartenordner& ordner,
                                                              const Kartenordner& aktuell,
                                                              std::vector<std::filesystem::path>& angelegt);

// Removes the folders of `angelegt` that lie inside `ziel` (links of its
// existing part resolved), or all of them when `ziel` is empty, the last made
// first, each only while it is empty; they leave `angelegt`. A folder that
// holds anything stays, and so does every folder not in `angelegt`. Best effort.
void angelegte_entfernen(Dateisystem& fs, std::vector<std::filesystem::path>& angelegt,
                         const std::filesystem::path& ziel = {});

}  // namespace ovrel
