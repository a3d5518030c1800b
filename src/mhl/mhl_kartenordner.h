// Finding card folders: the folders below a root whose "ascmhl" folder holds
// a file with the extension "mhl". A card folder is not descended into, so
// one inside another is never found; the root itself can be one.
//
// Only reads the disk; runs on the calling thread and shares nothing.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ovrel {

struct Kartenordnersuche {
  std::vector<std::filesystem::path> ordner;  // depth first, names in byte order
  std::vector<std::string> fehler;            // "{path} ({error})" per place that couldn't be read
};

// Walks at most 10 levels below `wurzel` without following links (a root
// that is a link is resolved), skipping folders whose name starts with "."
// and system folders.
Kartenordnersuche kartenordner_finden(const std::filesystem::path& wurzel);

}  // namespace ovrel
