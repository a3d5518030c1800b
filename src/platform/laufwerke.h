// The machine's volumes: which mounted disk volumes can hold a card or a
// destination, the root of the volume that holds a path, a volume's label and
// serial number, the file system that holds a path, the whole disk it lies on
// and the free space at a path.
//
// `Laufwerke` is abstract so that tests can fake drive combinations one
// machine can't show (two volumes on one disk, a foreign drive with the same
// name); `system_laufwerke()` is the machine's own. Implementations read the
// system anew on every call, keep no state and are safe from any thread.
// Only `volume_info` reads the volume's device; every other call asks the
// kernel alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrel {

// What a volume says about itself.
struct VolumeInfo {
  std::string label;                          // as read, valid UTF-8, may be blank
  std::optional<std::uint32_t> seriennummer;  // none: the volume has no identity
};

// The mounted file system that holds a path, as the system tells it even
// where a volume's serial number can't be read: where it is mounted, what is
// mounted there and the file system's own identity. A drive unmounted with
// its mount folder left behind gives the file system below instead.
struct DateisystemKennung {
  std::filesystem::path wurzel;  // the mount point
  std::string quelle;            // the mount source, e.g. "/dev/sdb1", "tmpfs"
  std::string id;                // "uuid:…", else "fsid:…", else "dev:major:minor"; no spaces

  bool operator==(const DateisystemKennung&) const = default;
};

// Whether the file-system identity `id` tells its drive apart from another
// one mounted at its place later: a UUID or a file-system id does; a device
// number ("dev:…", a FUSE mount's or a network share's) is handed to the next
// such mount, and an empty text tells nothing.
bool laufwerk_unterscheidbar(std::string_view id);

class Laufwerke {
 public:
  virtual ~Laufwerke() = default;

  // Roots (mount points) of the disk volumes that can hold a card or a
  // destination, in byte order. The system volume, system mounts and network,
  // optical, pseudo and bind mounts are never among them.
  virtual std::vector<std::filesystem::path> wurzeln() const = 0;

  // Root of the volume that holds `pfad` (the longest mount point containing
  // it; `pfad` need not exist), or none.
  virtual std::optional<std::filesystem::path> volume_pfad(const std::filesystem::path& pfad) const = 0;

  // Label and serial number of the volume whose root is `wurzel`; none when
  // `wurzel` is not the root of a mounted volume.
  virtual std::optional<VolumeInfo> volume_info(const std::filesystem::path& wurzel) const = 0;

  // "major:minor" of the whole disk that holds the volume of `pfad` (a
  // partition's disk; a device-mapper device's single underlying device);
  // none for volumes without a disk (tmpfs, network) or when unreadable.
  virtual std::optional<std::string> datentraeger(const std::filesystem::path& pfad) const = 0;

  // "major:minor" of the mounted file system that holds the existing `pfad`;
  // two mount points of one volume give the same text. None when `pfad`
  // can't be queried.
  virtual std::optional<std::string> volume_nummer(const std::filesystem::path& pfad) const = 0;

  // The file system that holds the existing `pfad`; none when `pfad` can't
  // be queried.
  virtual std::optional<DateisystemKennung> dateisystem(const std::filesystem::path& pfad) const = 0;

  // Bytes available to the calling user on the volume of `pfad`, measured at
  // its nearest existing ancestor; none when that can't be read.
  virtual std::optional<std::uint64_t> freie_bytes(const std::filesystem::path& pfad) const = 0;

  // True when `pfad` lies on the system volume (the one holding "/") or on a
  // system mount: the place the system drive stands for.
  virtual bool auf_systemvolume(const std::filesystem::path& pfad) const = 0;

  // A number the kernel gives the mount at `wurzel` and never gives another
  // mount while the machine runs, read without touching the volume's device
  // or asking its driver, so a caller may keep what it read of a volume
  // (its label and serial number) for as long as the number stays. None
  // where the kernel has no such number (the default: nothing may be kept).
  virtual std::optional<std::uint64_t> mount_nummer(const std::filesystem::path& wurzel) const {
    (void)wurzel;
    return std::nullopt;
  }
};

// The machine's own volumes.
const Laufwerke& system_laufwerke();

// True when `pfad` is `wurzel` or lies below it, compared component by
// component (so /media/a does not contain /media/ab). Both are taken lexically
// normal; neither is touched on disk.
bool pfad_enthaelt(const std::filesystem::path& wurzel, const std::filesystem::path& pfad);

}  // namespace ovrel
