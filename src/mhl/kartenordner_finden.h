// Finding the card folders below a folder: the folders whose "ascmhl"
// subfolder holds an entry with the extension "mhl". The drive check uses
// it on a whole drive, a production folder or one card folder.
//
// Reads only; runs on the caller's thread; safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dateien.h"

namespace ovrel {

struct Kartensuche {
  std::vector<std::filesystem::path> kartenordner;  // in walk order
  std::vector<std::string> fehler;  // "{path} (IO error for operation on {path}: {system text})"
};

// True when `ordner`/ascmhl can be listed and holds an entry (of any kind)
// whose extension is exactly "mhl".
bool ist_kartenordner(Dateisystem& fs, const std::filesystem::path& ordner);

// Walks `wurzel` (followed when it is a link; no other link is followed)
// depth first, each folder's entries in byte order of their names, at most
// ten levels deep. Hidden folders (a name beginning with ".") and system
// folders below the root are not entered. A card folder is recorded and not
// entered, so the root alone is found when it is one. Never fails: whatever
// can't be read becomes an error text, and the walk goes on.
Kartensuche kartenordner_finden(Dateisystem& fs, const std::filesystem::path& wurzel);

}  // namespace ovrel
