// Unmounting and ejecting a card, and the mount table.
//
// With a system D-Bus that answers, UDisks2 unmounts the file system and
// then ejects or powers off the drive; without one the volume is unmounted
// directly. Thread-safe; each call works on its own volume.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace ovrel {

// One attempt to unmount and eject the volume mounted at `einhaengepunkt`.
// A busy volume fails with "Drive is in use ({system error})".
std::expected<void, std::string> datentraeger_auswerfen(const std::filesystem::path& einhaengepunkt);

// True when `pfad` is a mount point in the process's mount table.
bool ist_eingehaengt(const std::filesystem::path& pfad);

}  // namespace ovrel
