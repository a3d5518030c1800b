// What card recognition (`karte_erkennen`) said about each connected drive,
// kept until that drive's mount changes, so that asking again for a full
// data drive costs a few calls instead of the walks.
//
// A kept answer holds while the drive at the root is the same volume and its
// root folder is unchanged: the same serial number, the same root folder
// (file system, inode, last write) and the same names in it. A card swapped in, a drive mounted
// anew at the same folder, a camera folder or clip put in the root or taken
// out of it: each is classified afresh. The marks a camera leaves always
// reach the root; a sound file added deep inside a folder that was already
// there, without anything in the root changing, is seen on the next mount.
//
// Thread-safe: several threads may ask at once; the walks run outside the lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dateien.h"

namespace ovrel {

class Kartenbefunde {
 public:
  // karte_erkennen(wurzel, fs), answered from the kept answer while the
  // volume at `wurzel` (its serial number as `volume_info` read it, if it
  // has one) has not changed since it was given. A card found so under the
  // mount `mount` (`Laufwerke::mount_nummer`) stays one while that mount
  // lasts, without a look at its root: a card that is being copied through
  // a FUSE driver serving one request at a time would answer only after the
  // copy's reads queued before.
  bool ist_karte(const std::filesystem::path& wurzel, std::optional<std::uint32_t> seriennummer, Dateisystem& fs,
                 std::optional<std::uint64_t> mount = std::nullopt);

  // Forgets the answers for every root not in `wurzeln` (drives gone).
  void nur_behalten(const std::vector<std::filesystem::path>& wurzeln);

 private:
  // What tells that a mount is the one classified.
  struct Stand {
    std::optional<std::uint32_t> seriennummer;
    std::uint64_t geraet = 0, inode = 0;
    std::filesystem::file_time_type geaendert{};
    std::string namen;             // the root's names and kinds, sorted
    bool operator==(const Stand&) const = default;
  };
  struct Befund {
    Stand stand;
    bool karte = false;
    std::optional<std::uint64_t> mount;
  };
  static std::optional<Stand> stand_lesen(const std::filesystem::path& wurzel,
                                          std::optional<std::uint32_t> seriennummer, Dateisystem& fs);

  std::mutex mutex_;
  std::map<std::filesystem::path, Befund> befunde_;
};

}  // namespace ovrel
