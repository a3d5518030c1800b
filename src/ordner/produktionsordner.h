// Where a card's folders lie: the production folder on each destination, the
// card folder below each of them, and the free folder name of a backed-up
// plain folder. Every path built here lies inside its destination: names
// from users and devices become single, cleaned path components.
//
// `kartenordner` and `freier_ordnername` read the disk (links, existing
// names); the rest is pure. Thread-safe.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/dateien.h"

namespace ovrel {

// The main drive's production folder: dest_a joined with the production name.
std::filesystem::path produktionsordner(const Config& c);

// The backups' production folders, in `backups` order.
std::vector<std::filesystem::path> sicherungsordner(const Config& c);

// The main production folder first, then the backups'.
std::vector<std::filesystem::path> alle_produktionsordner(const Config& c);

// True when `ordner` is a non-empty relative path of plain names only (no
// root, no "." or ".." component), so that joining it to any folder stays
// inside that folder.
bool ist_unterordner(const std::filesystem::path& ordner);

// A card's folder on every destination.
struct Kartenordner {
  std::filesystem::path haupt;                     // on the main drive
  std::vector<std::filesystem::path> sicherungen;  // on each backup, in order
};

// True when `pfad`, with the links of its existing part resolved, lies below
// `ziel` resolved the same way.
bool liegt_innerhalb(Dateisystem& fs, const std::filesystem::path& ziel, const std::filesystem::path& pfad);

// The card folder `ordner` (relative to the production folder) joined to each
// production folder. Fails with "Folder {} lies outside the production folder"
// when `ordner` is not a plain relative path, and with "Folder {} lies outside
// {}" (card folder, destination) when a link on the way leads elsewhere.
std::expected<Kartenordner, std::string> kartenordner(const Config& c, const std::filesystem::path& ordner,
                                                     Dateisystem& fs);

// The first of `name`, "{name} 2", "{name} 3", … that exists in none of the
// production folders (files and folders alike count). `name` is first made a
// safe folder name (separators, ":" and control characters become "-").
std::string freier_ordnername(std::string_view name, const std::vector<std::filesystem::path>& produktionsordner,
                              Dateisystem& fs);

}  // namespace ovrel
