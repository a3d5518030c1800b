// Whether a Config's destinations are fit for a copy: a named production, a
// main drive, a valid folder structure, and for every destination a reachable
// folder on the drive chosen for it, on no camera card and on a disk of its
// own. Also the test for a destination whose drive is not the one recorded
// for the project.
//
// Reads only the Config it is given and the machine's drives (nothing is
// cached); takes no lock; any number of threads may run it at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/dateien.h"
#include "platform/laufwerke.h"

namespace ovrel {

// None when every check passes, else the user text of the first failing one
// (production, main drive, folder structure, reachable, chosen drive, camera
// card, own disk; each check goes through all destinations before the next).
std::optional<std::string> ziele_pruefen(const Config& c, const Laufwerke& lw, Dateisystem& ablage);

// The destinations (dest_a, then backups) for which `laufwerk_fremd` holds.
std::vector<std::filesystem::path> fremde_ziele(const Config& c, const Laufwerke& lw);

// True when `pfad` has a recorded identity in `kennungen` (its text compared
// byte for byte), its volume's current identity can be read, and they differ.
bool laufwerk_fremd(const Config& c, const std::filesystem::path& pfad, const Laufwerke& lw);

}  // namespace ovrel
