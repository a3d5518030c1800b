// The mount table of /proc/self/mountinfo and the rule that picks the drives
// from it. Parsing and picking are pure; only `mounts_lesen` reads the system.
// All are safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ovrel::linux_volumes {

// One line of mountinfo.
struct Mount {
  std::string geraet_nummer;      // "major:minor" of the mounted file system
  std::string fs_wurzel;          // the part of the file system mounted ("/" unless a bind)
  std::filesystem::path ziel;     // mount point, octal escapes decoded
  std::string typ;                // file-system type, e.g. "ext4", "fuseblk"
  std::string quelle;             // mount source, e.g. "/dev/sdb1", "tmpfs"
};

// Parses mountinfo text; malformed lines are skipped. Order is kept (mount order).
std::vector<Mount> mountinfo_parsen(std::string_view text);

// The current mount table; empty when /proc/self/mountinfo can't be read.
std::vector<Mount> mounts_lesen();

// The mounts that count as drives: real disk file systems on a block device,
// the first mount of each, not the system volume (the one mounted at "/") and
// not under a system mount point (/boot, /efi, /usr, /var, /proc, /sys, /dev,
// /run except /run/media). Sorted by mount point in byte order.
std::vector<Mount> laufwerk_mounts(const std::vector<Mount>& mounts);

// True when `ziel` is "/" or lies under a system mount point.
bool ist_systemziel(const std::filesystem::path& ziel);

// The mount that is visible at `pfad` (absolute, without symbolic links): the
// one with the longest mount point containing it, the later one on a tie.
// Null when none contains it.
const Mount* mount_von(const std::vector<Mount>& mounts, const std::filesystem::path& pfad);

}  // namespace ovrel::linux_volumes
