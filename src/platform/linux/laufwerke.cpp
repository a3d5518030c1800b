// The machine's volumes on Linux: mounts from /proc/self/mountinfo, labels and
// UUIDs from the device through libblkid, whole disks from /sys, free space
// from statvfs.
#include "platform/laufwerke.h"

#include <blkid.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "base/utf8.h"
#include "platform/linux/mountinfo.h"
#include "platform/linux/volume_kennung.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using linux_volumes::Mount;

// An absolute path with symbolic links of its existing part resolved, the way
// the kernel names mount points.
fs::path aufgeloest(const fs::path& pfad) {
  std::error_code ec;
  fs::path absolut = fs::absolute(pfad, ec);
  if (ec) return pfad.lexically_normal();
  fs::path c = fs::weakly_canonical(absolut, ec);
  return ec ? absolut.lexically_normal() : c;
}

// The kernel's 64-bit mount id, never reused (Linux 6.8 on); older
// kernels leave it out of the answer's mask.
constexpr unsigned statx_mount_einmalig = 0x00004000U;

// True when `pfad` is a folder, from what the kernel holds of it: a FUSE
// driver busy with a slow card is not asked (a stat would queue behind the
// copy's reads for seconds), and a mount point's type never changes.
bool gehaltener_ordner(const fs::path& pfad) {
  struct statx sx {};
  if (::statx(AT_FDCWD, pfad.c_str(), AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, STATX_TYPE, &sx) != 0) return false;
  return (sx.stx_mask & STATX_TYPE) && S_ISDIR(sx.stx_mode);
}

std::string nummer_text(dev_t d) { return fmt::format("{}:{}", major(d), minor(d)); }

// The block device a mount lives on, as "major:minor", or none.
std::optional<std::string> blockgeraet(const Mount& m) {
  struct stat st{};
  if (m.quelle.starts_with("/") && ::stat(m.quelle.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
    return nummer_text(st.st_rdev);
  std::error_code ec;
  if (fs::exists("/sys/dev/block/" + m.geraet_nummer, ec)) return m.geraet_nummer;
  return std::nullopt;
}

std::string erste_zeile(const fs::path& datei) {
  std::ifstream f(datei);
  std::string zeile;
  std::getline(f, zeile);
  return zeile;
}

// The whole disk under a block device: a device-mapper device's single
// underlying device (repeatedly), then a partition's parent.
std::optional<std::string> ganze_platte(const std::string& nummer) {
  std::error_code ec;
  fs::path p = fs::canonical("/sys/dev/block/" + nummer, ec);
  if (ec) return std::nullopt;
  for (int tiefe = 0; tiefe < 8; ++tiefe) {
    std::vector<fs::path> unter;
    for (fs::directory_iterator it(p / "slaves", ec), ende; !ec && it != ende; it.increment(ec))
      unter.push_back(it->path());
    ec.clear();
    if (unter.empty()) break;
    if (unter.size() > 1) return std::nullopt;  // spans several devices: no single disk
    p = fs::canonical(unter.front(), ec);
    if (ec) return std::nullopt;
  }
  if (fs::exists(p / "partition", ec)) p = p.parent_path();
  std::string dev = erste_zeile(p / "dev");
  if (dev.empty()) return std::nullopt;
  return dev;
}

struct Sondiert {
  std::string typ, label, uuid;
};

// Type, label and UUID from the device's superblock; a user who may not open
// the device gets label and UUID from udev's links instead.
Sondiert sondieren(const std::string& geraet, const std::string& mount_typ) {
  Sondiert s;
  s.typ = mount_typ;
  blkid_probe pr = blkid_new_probe_from_filename(geraet.c_str());
  if (!pr) {
    s.label = linux_volumes::udev_verweis("/dev/disk/by-label", geraet).value_or("");
    s.uuid = linux_volumes::udev_verweis("/dev/disk/by-uuid", geraet).value_or("");
    return s;
  }
  blkid_probe_enable_superblocks(pr, 1);
  blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
  if (blkid_do_safeprobe(pr) == 0) {
    auto wert = [&](const char* name) {
      const char* daten = nullptr;
      std::size_t laenge = 0;
      if (blkid_probe_lookup_value(pr, name, &daten, &laenge) != 0 || !daten) return std::string();
      std::string w(daten, laenge);
      while (!w.empty() && w.back() == '\0') w.pop_back();
      return w;
    };
    if (auto typ = wert("TYPE"); !typ.empty()) s.typ = typ;
    s.label = wert("LABEL");
    s.uuid = wert("UUID");
  }
  blkid_free_probe(pr);
  return s;
}

// The mount's id, never used again for another mount, from cached
// attributes only: a FUSE driver busy with a slow card is not asked.
std::optional<std::uint64_t> einmalige_mount_id(const fs::path& wurzel) {
  struct statx sx {};
  if (::statx(AT_FDCWD, wurzel.c_str(), AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, statx_mount_einmalig, &sx) != 0)
    return std::nullopt;
  if (!(sx.stx_mask & statx_mount_einmalig)) return std::nullopt;
  return sx.stx_mnt_id;
}

// What `sondieren` found for each mount, by its id: a mounted volume's
// superblock is read once. Probing opens the block device and seeks on it,
// and a seek waits for every read of the device in flight: behind a slow
// card's copy, for seconds, for every look at the drives. Thread-safe; the
// lock is not held while a device is probed.
class Sondierungen {
 public:
  Sondiert holen(const Mount& m, const std::string& geraet) {
    const std::optional<std::uint64_t> id = einmalige_mount_id(m.ziel);
    if (id) {
      std::lock_guard sperre(mutex_);
      if (auto it = gemerkt_.find(*id); it != gemerkt_.end()) return it->second;
    }
    Sondiert s = sondieren(geraet, m.typ);
    if (id) {
      std::lock_guard sperre(mutex_);
      // Mounts come and go over a long run; what is left of those gone is dropped now and then.
      if (gemerkt_.size() >= 256) gemerkt_.clear();
      gemerkt_.insert_or_assign(*id, s);
    }
    return s;
  }

 private:
  std::mutex mutex_;
  std::map<std::uint64_t, Sondiert> gemerkt_;
};

class LinuxLaufwerke final : public Laufwerke {
 public:
  std::vector<fs::path> wurzeln() const override {
    std::vector<fs::path> aus;
    for (const auto& m : linux_volumes::laufwerk_mounts(linux_volumes::mounts_lesen()))
      if (gehaltener_ordner(m.ziel)) aus.push_back(m.ziel);
    return aus;
  }

  std::optional<fs::path> volume_pfad(const fs::path& pfad) const override {
    auto mounts = linux_volumes::mounts_lesen();
    const Mount* m = linux_volumes::mount_von(mounts, aufgeloest(pfad));
    if (!m) return std::nullopt;
    return m->ziel;
  }

  std::optional<VolumeInfo> volume_info(const fs::path& wurzel) const override {
    auto mounts = linux_volumes::mounts_lesen();
    // A mount point as the mount table names it is taken as it is: resolving
    // it would ask a FUSE driver busy with a slow card about its root.
    fs::path c = wurzel.lexically_normal();
    const bool gelistet = c.is_absolute() && std::ranges::any_of(mounts, [&](const Mount& m) { return m.ziel == c; });
    if (!gelistet) c = aufgeloest(wurzel);
    const Mount* m = linux_volumes::mount_von(mounts, c);
    if (!m || m->ziel != c) return std::nullopt;
    VolumeInfo info;
    auto geraet = blockgeraet(*m);
    if (!geraet) return info;
    Sondiert s = sondierungen_.holen(*m, m->quelle.starts_with("/") ? m->quelle : "/dev/block/" + *geraet);
    info.label = utf8_ersetzt(s.label);
    info.seriennummer = linux_volumes::seriennummer_aus_uuid(s.typ, s.uuid);
    return info;
  }

  std::optional<std::string> datentraeger(const fs::path& pfad) const override {
    auto mounts = linux_volumes::mounts_lesen();
    const Mount* m = linux_volumes::mount_von(mounts, aufgeloest(pfad));
    if (!m) return std::nullopt;
    auto geraet = blockgeraet(*m);
    if (!geraet) return std::nullopt;
    return ganze_platte(*geraet);
  }

  std::optional<std::string> volume_nummer(const fs::path& pfad) const override {
    struct stat st{};
    if (::stat(pfad.c_str(), &st) != 0) return std::nullopt;
    return nummer_text(st.st_dev);
  }

  std::optional<DateisystemKennung> dateisystem(const fs::path& pfad) const override {
    struct stat st{};
    if (::stat(pfad.c_str(), &st) != 0) return std::nullopt;
    auto mounts = linux_volumes::mounts_lesen();
    const Mount* m = linux_volumes::mount_von(mounts, aufgeloest(pfad));
    if (!m) return std::nullopt;
    DateisystemKennung k{m->ziel, m->quelle, {}};
    // The UUID survives a new device name after a re-plug; the statfs id of
    // ext4, XFS and Btrfs is made from it too, that of FAT from the device.
    if (auto geraet = blockgeraet(*m)) {
      Sondiert s = sondierungen_.holen(*m, m->quelle.starts_with("/") ? m->quelle : "/dev/block/" + *geraet);
      if (!s.uuid.empty()) k.id = "uuid:" + s.uuid;
    }
    struct statfs sf{};
    if (k.id.empty() && ::statfs(pfad.c_str(), &sf) == 0 && (sf.f_fsid.__val[0] != 0 || sf.f_fsid.__val[1] != 0))
      k.id = fmt::format("fsid:{:08x}{:08x}", static_cast<unsigned>(sf.f_fsid.__val[0]),
                         static_cast<unsigned>(sf.f_fsid.__val[1]));
    if (k.id.empty()) k.id = "dev:" + nummer_text(st.st_dev);
    std::erase(k.id, ' ');
    return k;
  }

  std::optional<std::uint64_t> freie_bytes(const fs::path& pfad) const override {
    std::error_code ec;
    fs::path p = fs::absolute(pfad, ec).lexically_normal();
    if (ec) return std::nullopt;
    struct stat st{};
    while (::stat(p.c_str(), &st) != 0) {
      if (!p.has_relative_path()) return std::nullopt;
      p = p.has_filename() ? p.parent_path() : p.parent_path().parent_path();
    }
    struct statvfs v{};
    if (::statvfs(p.c_str(), &v) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(v.f_bavail) * v.f_frsize;
  }

  std::optional<std::uint64_t> mount_nummer(const fs::path& wurzel) const override {
    return einmalige_mount_id(wurzel);
  }

  bool auf_systemvolume(const fs::path& pfad) const override {
    auto mounts = linux_volumes::mounts_lesen();
    const Mount* m = linux_volumes::mount_von(mounts, aufgeloest(pfad));
    if (!m || linux_volumes::ist_systemziel(m->ziel)) return true;
    const Mount* system = linux_volumes::mount_von(mounts, "/");
    return system && m->quelle == system->quelle && m->geraet_nummer == system->geraet_nummer;
  }

 private:
  mutable Sondierungen sondierungen_;
};

}  // namespace

const Laufwerke& system_laufwerke() {
  static const LinuxLaufwerke laufwerke;
  return laufwerke;
}

}  // namespace ovrel
