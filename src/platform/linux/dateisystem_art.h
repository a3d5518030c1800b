// The type of file system that holds a path, as its medium holds it: what
// the mount table says, and for a FUSE mount of a block device (exfat-fuse,
// ntfs-3g), which names no type of its own, what udev or the device's
// superblock says. Safe from any thread.
#pragma once

#include <filesystem>
#include <string>

namespace ovrel::linux_volumes {

// "ext4", "vfat", "exfat", "ntfs" …; empty when `pfad` can't be queried or
// the type can't be told.
std::string dateisystem_art(const std::filesystem::path& pfad);

}  // namespace ovrel::linux_volumes
