#include "platform/linux/fuse_cache.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/linux/fd.h"
#include "platform/linux/mountinfo.h"

namespace ovrel {
namespace {

constexpr long fuse_magie = 0x65735546;
// On a device this program writes to, what others may have written meanwhile
// is dropped at most this late.
constexpr auto gueltig = std::chrono::seconds(5);

// Writes count up; a drop notes the count it began at, so a write finished
// while a drop runs (outside the lock: writing the device out may take a
// while) marks the device for the next one.
struct Geraet {
  std::chrono::steady_clock::time_point verworfen;  // when the last drop began
  bool je_verworfen = false;          // a drop ever worked
  std::uint64_t schreibstand = 0;     // writes by this program, flushed
  std::uint64_t verworfen_stand = 0;  // of those, the ones the last drop came after
};

struct Geraete {
  std::mutex mutex;
  std::map<dev_t, Geraet> nach_nummer;
};

// Never destroyed: reads may still run while the process ends.
Geraete& geraete() {
  static auto* g = new Geraete;
  return *g;
}

// Which devices are FUSE mounts, as `fstatfs` said. Asking a FUSE drive's
// `fstatfs` is a round trip to its driver, which on a card of many small
// files (one driver thread for every request) costs as much as a file's
// read. A device number names one file system only as long as it stays
// mounted, so every answer is forgotten as soon as the mount table changes:
// /proc/self/mountinfo marks each change to the next `poll`.
struct FuseGeraete {
  std::mutex mutex;
  std::map<dev_t, bool> bekannt;
  int tafel = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
};

// Never destroyed: files may still be opened while the process ends.
FuseGeraete& fuse_geraete() {
  static auto* g = new FuseGeraete;
  return *g;
}

bool auf_fuse(int fd, dev_t& geraet) {
  // With no field asked for, a FUSE drive answers from what the kernel holds.
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, 0, &sx) != 0) return false;
  geraet = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  FuseGeraete& g = fuse_geraete();
  {
    std::lock_guard lock(g.mutex);
    struct pollfd p {g.tafel, POLLPRI, 0};
    if (g.tafel < 0 || ::poll(&p, 1, 0) != 0) g.bekannt.clear();
    if (auto it = g.bekannt.find(geraet); it != g.bekannt.end()) return it->second;
  }
  struct statfs sf {};
  if (::fstatfs(fd, &sf) != 0) return false;
  const bool fuse = sf.f_type == fuse_magie;
  std::lock_guard lock(g.mutex);
  g.bekannt[geraet] = fuse;
  return fuse;
}

bool fsync_wiederholt(int fd) {
  while (::fsync(fd) != 0)
    if (errno != EINTR) return false;
  return true;
}

// Drops the device's cache; with `schreiben`, first writes out what it holds
// unwritten (a driver's writes not yet passed on, by a driver that doesn't
// pass on an fsync), which a drop would keep.
bool verwerfen(dev_t nummer, bool schreiben = false) {
  const std::string text = std::to_string(major(nummer)) + ":" + std::to_string(minor(nummer));
  for (const auto& m : linux_volumes::mounts_lesen()) {
    if (m.geraet_nummer != text) continue;
    Deskriptor geraet(::open(m.quelle.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat gst {};
    if (!geraet.offen() || ::fstat(geraet.fd(), &gst) != 0 || !S_ISBLK(gst.st_mode)) return false;
    if (schreiben && !fsync_wiederholt(geraet.fd())) return false;
    return ::posix_fadvise(geraet.fd(), 0, 0, POSIX_FADV_DONTNEED) == 0;
  }
  return false;
}

}  // namespace

bool auf_fuse(int fd) {
  dev_t nummer{};
  return auf_fuse(fd, nummer);
}

bool fuse_cache_verwerfen(int fd) {
  dev_t nummer{};
  if (!auf_fuse(fd, nummer)) return true;
  Geraete& g = geraete();
  const auto beginn = std::chrono::steady_clock::now();
  std::uint64_t stand = 0;
  {
    std::lock_guard lock(g.mutex);
    auto it = g.nach_nummer.find(nummer);
    const Geraet geraet = it == g.nach_nummer.end() ? Geraet{} : it->second;
    if (geraet.je_verworfen && geraet.verworfen_stand == geraet.schreibstand &&
        (geraet.schreibstand == 0 || beginn - geraet.verworfen < gueltig))
      return true;
    stand = geraet.schreibstand;
  }
  if (!verwerfen(nummer, stand != 0)) return false;
  std::lock_guard lock(g.mutex);
  Geraet& geraet = g.nach_nummer[nummer];
  if (!geraet.je_verworfen || geraet.verworfen < beginn) geraet.verworfen = beginn;
  geraet.je_verworfen = true;
  geraet.verworfen_stand = std::max(geraet.verworfen_stand, stand);
  return true;
}

void fuse_erster_zugriff(int fd) {
  dev_t nummer{};
  if (!auf_fuse(fd, nummer)) return;
  Geraete& g = geraete();
  std::lock_guard lock(g.mutex);
  // Tried once: a drop that can't be done (no disk rights) is not tried
  // again before every plain read, only before reads past the cache.
  if (!g.nach_nummer.try_emplace(nummer).second || !verwerfen(nummer)) return;
  Geraet& geraet = g.nach_nummer[nummer];
  geraet.verworfen = std::chrono::steady_clock::now();
  geraet.je_verworfen = true;
}

bool fuse_sichern(int fd) {
  dev_t nummer{};
  if (!auf_fuse(fd, nummer)) return true;
  if (!fsync_wiederholt(fd)) return false;
  Geraete& g = geraete();
  std::lock_guard lock(g.mutex);
  ++g.nach_nummer[nummer].schreibstand;
  return true;
}

void fuse_geschrieben(int fd) {
  dev_t nummer{};
  if (!auf_fuse(fd, nummer)) return;
  Geraete& g = geraete();
  std::lock_guard lock(g.mutex);
  ++g.nach_nummer[nummer].schreibstand;
}

}  // namespace ovrel
