#include "platform/linux/fuse_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <chrono>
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

struct Geraet {
  std::chrono::steady_clock::time_point verworfen;
  bool je_verworfen = false;    // a drop ever worked
  bool geschrieben = false;     // since the last drop
  bool je_geschrieben = false;  // ever, by this program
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

bool auf_fuse(int fd, dev_t& geraet) {
  struct statfs sf {};
  if (::fstatfs(fd, &sf) != 0 || sf.f_type != fuse_magie) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  geraet = st.st_dev;
  return true;
}

bool verwerfen(dev_t nummer) {
  const std::string text = std::to_string(major(nummer)) + ":" + std::to_string(minor(nummer));
  for (const auto& m : linux_volumes::mounts_lesen()) {
    if (m.geraet_nummer != text) continue;
    Deskriptor geraet(::open(m.quelle.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat gst {};
    if (!geraet.offen() || ::fstat(geraet.fd(), &gst) != 0 || !S_ISBLK(gst.st_mode)) return false;
    return ::posix_fadvise(geraet.fd(), 0, 0, POSIX_FADV_DONTNEED) == 0;
  }
  return false;
}

}  // namespace

bool fuse_cache_verwerfen(int fd) {
  struct statfs sf {};
  if (::fstatfs(fd, &sf) != 0 || sf.f_type != fuse_magie) return true;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  const dev_t nummer = st.st_dev;
  Geraete& g = geraete();
  // Held across the drop: a write finished meanwhile marks the device after it.
  std::lock_guard lock(g.mutex);
  const auto jetzt = std::chrono::steady_clock::now();
  auto it = g.nach_nummer.find(nummer);
  if (it != g.nach_nummer.end() && it->second.je_verworfen && !it->second.geschrieben &&
      (!it->second.je_geschrieben || jetzt - it->second.verworfen < gueltig))
    return true;
  if (!verwerfen(nummer)) return false;
  Geraet& geraet = g.nach_nummer[nummer];
  geraet.verworfen = jetzt;
  geraet.je_verworfen = true;
  geraet.geschrieben = false;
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

void fuse_geschrieben(int fd) {
  dev_t nummer{};
  if (!auf_fuse(fd, nummer)) return;
  Geraete& g = geraete();
  std::lock_guard lock(g.mutex);
  Geraet& geraet = g.nach_nummer[nummer];
  geraet.geschrieben = true;
  geraet.je_geschrieben = true;
}

}  // namespace ovrel
