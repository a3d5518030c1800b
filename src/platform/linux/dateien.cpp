#include "platform/dateien.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/linux/dateisystem_art.h"
#include "platform/linux/fd.h"
#include "platform/linux/fuse_cache.h"
#include "platform/linux/mountinfo.h"
#include "platform/linux/offene_datei.h"

namespace ovrel {
namespace {

namespace fsys = std::filesystem;
using Ergebnis = std::expected<void, std::error_code>;

std::unexpected<std::error_code> fehlschlag(int nummer = errno) {
  return std::unexpected(std::error_code(nummer, std::system_category()));
}

// The rest of an open file; more than `grenze` bytes is EFBIG, also for a
// file that grows while it is read.
std::expected<std::string, std::error_code> alles_lesen(int fd, std::uint64_t grenze) {
  std::string inhalt;
  char puffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, puffer, sizeof puffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fehlschlag();
    }
    if (n == 0) break;
    if (inhalt.size() + static_cast<std::size_t>(n) > grenze) return fehlschlag(EFBIG);
    inhalt.append(puffer, static_cast<std::size_t>(n));
  }
  return inhalt;
}

int oeffnen(const fsys::path& pfad, int flags) {
  for (;;) {
    int fd = ::open(pfad.c_str(), flags, 0666);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

fsys::file_type art_von(mode_t modus) {
  switch (modus & S_IFMT) {
    case S_IFREG: return fsys::file_type::regular;
    case S_IFDIR: return fsys::file_type::directory;
    case S_IFLNK: return fsys::file_type::symlink;
    case S_IFBLK: return fsys::file_type::block;
    case S_IFCHR: return fsys::file_type::character;
    case S_IFIFO: return fsys::file_type::fifo;
    case S_IFSOCK: return fsys::file_type::socket;
    default: return fsys::file_type::unknown;
  }
}

fsys::file_type art_von_dirent(unsigned char typ) {
  switch (typ) {
    case DT_REG: return fsys::file_type::regular;
    case DT_DIR: return fsys::file_type::directory;
    case DT_LNK: return fsys::file_type::symlink;
    case DT_BLK: return fsys::file_type::block;
    case DT_CHR: return fsys::file_type::character;
    case DT_FIFO: return fsys::file_type::fifo;
    case DT_SOCK: return fsys::file_type::socket;
    default: return fsys::file_type::unknown;
  }
}

fsys::file_time_type dateizeit(const struct timespec& t) {
  using namespace std::chrono;
  auto systemzeit = sys_time<nanoseconds>(seconds(t.tv_sec) + nanoseconds(t.tv_nsec));
  return time_point_cast<fsys::file_time_type::duration>(file_clock::from_sys(systemzeit));
}


// File systems that keep a file's inode number while it lives: ext2/3/4,
// XFS, Btrfs, tmpfs, F2FS, ZFS, JFS, ReiserFS.
bool inodes_bleiben_auf(long typ) {
  switch (static_cast<unsigned long>(typ) & 0xffffffffUL) {
    case 0xEF53UL: case 0x58465342UL: case 0x9123683EUL: case 0x01021994UL:
    case 0xF2F52010UL: case 0x2FC12FC1UL: case 0x3153464AUL: case 0x52654973UL:
      return true;
    default:
      return false;
  }
}

// Writes every byte, flushes them to the medium and closes the file.
Ergebnis sichern_und_schliessen(Deskriptor& datei) {
  if (::fsync(datei.fd()) != 0) return fehlschlag();
  fuse_geschrieben(datei.fd());
  return datei.schliessen();
}

Ergebnis alles_schreiben(Deskriptor& datei, std::string_view bytes) {
  if (auto ok = ganz_schreiben(datei.fd(), std::as_bytes(std::span(bytes))); !ok) return ok;
  return sichern_und_schliessen(datei);
}

}  // namespace

Dateistatus status_aus(const struct stat& st) {
  return {art_von(st.st_mode), static_cast<std::uint64_t>(st.st_size), dateizeit(st.st_mtim),
          static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), dateizeit(st.st_ctim)};
}

std::expected<Dateistatus, std::error_code> status_lesen(int ordner, const char* pfad, int flags) {
  // Only what a status holds is asked for. The access time is left out: a
  // FUSE drive marks it stale after every read, and asking for it would send
  // each look at a file just read to the driver again.
  constexpr unsigned felder = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_INO;
  struct statx sx {};
  if (::statx(ordner, pfad, flags, felder, &sx) == 0) {
    if ((sx.stx_mask & felder) == felder) {
      auto zeit = [](const struct statx_timestamp& t) {
        return dateizeit(timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)});
      };
      return Dateistatus{art_von(sx.stx_mode), sx.stx_size, zeit(sx.stx_mtime),
                         static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)), sx.stx_ino,
                         zeit(sx.stx_ctime)};
    }
  } else if (errno != ENOSYS) {
    return std::unexpected(letzter_fehler());
  }
  // A kernel without statx, or a file system that doesn't give every field.
  struct stat st {};
  if (::fstatat(ordner, pfad, &st, flags) != 0) return std::unexpected(letzter_fehler());
  return status_aus(st);
}

namespace {

// The in-use mark: an exclusive flock on a descriptor of its own. Each open
// holds its own, so two in one process exclude each other as two processes do.
class Markierung final : public Belegung {
 public:
  explicit Markierung(int fd) : d_(fd) {}
  bool offen() const { return d_.offen(); }

  // Takes the mark of a regular file, and checks that `pfad` still names the
  // file held open: one removed between the open and the lock is no longer
  // there to mark.
  Ergebnis nehmen(const fsys::path& pfad) {
    while (::flock(d_.fd(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) return fehlschlag(EAGAIN);
      return fehlschlag();
    }
    struct stat offen {}, benannt {};
    if (::fstat(d_.fd(), &offen) != 0) return fehlschlag();
    if (!S_ISREG(offen.st_mode)) return fehlschlag(EINVAL);
    if (::lstat(pfad.c_str(), &benannt) != 0) return fehlschlag();
    if (offen.st_dev != benannt.st_dev || offen.st_ino != benannt.st_ino) return fehlschlag(ENOENT);
    return {};
  }

 private:
  Deskriptor d_;
};

class PosixDateisystem final : public Dateisystem {
 public:
  std::expected<Dateistatus, std::error_code> status(const fsys::path& pfad) override {
    return status_lesen(AT_FDCWD, pfad.c_str(), AT_SYMLINK_NOFOLLOW);
  }

  std::expected<Dateistatus, std::error_code> ziel_status(const fsys::path& pfad) override {
    return status_lesen(AT_FDCWD, pfad.c_str(), 0);
  }

  bool existiert(const fsys::path& pfad) override {
    struct stat st {};
    return ::lstat(pfad.c_str(), &st) == 0;
  }

  std::expected<std::vector<Ordnereintrag>, std::error_code> eintraege(const fsys::path& ordner) override {
    DIR* dir = ::opendir(ordner.c_str());
    if (!dir) return fehlschlag();
    // A card's first look is its walk: what its FUSE driver reads of the
    // device for the folders stays there for the copy, which would read
    // the folders' clusters between its files again after a later drop.
    fuse_erster_zugriff(::dirfd(dir));
    std::vector<Ordnereintrag> liste;
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      auto art = art_von_dirent(e->d_type);
      if (art == fsys::file_type::unknown) {
        // Some file systems don't say in the listing what an entry is.
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) art = art_von(st.st_mode);
      }
      liste.push_back({std::string(name), art, static_cast<std::uint64_t>(e->d_ino)});
      errno = 0;
    }
    int nummer = errno;
    ::closedir(dir);
    if (nummer != 0) return fehlschlag(nummer);
    return liste;
  }

  std::optional<Speicherplatz> platz(const fsys::path& pfad) override {
    struct statvfs sv {};
    if (::statvfs(pfad.c_str(), &sv) != 0) return std::nullopt;
    std::uint64_t einheit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    return Speicherplatz{static_cast<std::uint64_t>(sv.f_bavail) * einheit, einheit ? einheit : 1,
                         static_cast<std::uint64_t>(sv.f_blocks) * einheit};
  }

  // access() answers for the mount (EROFS) and the rights alike, and writes nothing.
  std::expected<void, std::error_code> schreiben_erlaubt(const fsys::path& ordner) override {
    if (::access(ordner.c_str(), W_OK | X_OK) != 0) return fehlschlag();
    return {};
  }

  bool inodes_bleiben(const fsys::path& pfad) override {
    struct statfs sf {};
    return ::statfs(pfad.c_str(), &sf) == 0 && inodes_bleiben_auf(sf.f_type);
  }

  std::string dateisystem_art(const fsys::path& pfad) override { return linux_volumes::dateisystem_art(pfad); }

  std::expected<std::unique_ptr<LeseDatei>, std::error_code> lesen_oeffnen(const fsys::path& pfad) override {
    int fd = oeffnen(pfad, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(letzter_fehler());
    fuse_erster_zugriff(fd);
    return lese_datei(fd);
  }

  std::expected<std::unique_ptr<LeseDatei>, std::error_code> direkt_oeffnen(const fsys::path& pfad) override {
    int fd = oeffnen(pfad, O_RDONLY | O_CLOEXEC | O_DIRECT);
    if (fd >= 0) return direkt_lese_datei(fd, fuse_cache_verwerfen(fd));
    if (errno != EINVAL) return std::unexpected(letzter_fehler());
    // tmpfs and some FUSE drivers refuse direct reads.
    fd = oeffnen(pfad, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(letzter_fehler());
    return lese_datei_ohne_direkt(fd, fuse_cache_verwerfen(fd));
  }

  std::expected<std::unique_ptr<SchreibDatei>, std::error_code> schreiben_oeffnen(const fsys::path& pfad,
                                                                                  Anlegen art) override {
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    flags |= art == Anlegen::Exklusiv ? O_EXCL : O_TRUNC;
    int fd = oeffnen(pfad, flags);
    if (fd < 0) return std::unexpected(letzter_fehler());
    // Written through the file cache: the kernel's write-back keeps many
    // requests in flight, where a direct write waits for each block in turn
    // and runs at a fraction of the drive's speed. `abschliessen` flushes
    // the file to the medium and drops its pages.
    return schreib_datei(fd);
  }

  std::expected<std::string, std::error_code> lesen(const fsys::path& pfad) override {
    Deskriptor d(oeffnen(pfad, O_RDONLY | O_CLOEXEC));
    if (!d.offen()) return fehlschlag();
    return alles_lesen(d.fd(), UINT64_MAX);
  }

  std::expected<std::string, std::error_code> fremd_lesen(const fsys::path& pfad, std::uint64_t grenze) override {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    Deskriptor d(oeffnen(pfad, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!d.offen()) return fehlschlag();
    struct stat st {};
    if (::fstat(d.fd(), &st) != 0) return fehlschlag();
    if (!S_ISREG(st.st_mode)) return fehlschlag(EINVAL);
    if (static_cast<std::uint64_t>(st.st_size) > grenze) return fehlschlag(EFBIG);
    return alles_lesen(d.fd(), grenze);
  }

  Ergebnis schreiben(const fsys::path& pfad, std::string_view bytes) override {
    Deskriptor d(oeffnen(pfad, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC));
    if (!d.offen()) return fehlschlag();
    return alles_schreiben(d, bytes);
  }

  Ergebnis ordner_anlegen(const fsys::path& ordner) override {
    std::error_code ec;
    fsys::create_directories(ordner, ec);
    if (ec) return std::unexpected(ec);
    return {};
  }

  std::expected<fsys::path, std::error_code> kanonisch(const fsys::path& pfad) override {
    std::error_code ec;
    auto aus = fsys::canonical(pfad, ec);
    if (ec) return std::unexpected(ec);
    return aus;
  }

  Ergebnis ordner_neu_anlegen(const fsys::path& ordner) override {
    if (::mkdir(ordner.c_str(), 0777) == 0) return {};
    return fehlschlag();
  }

  Ergebnis privaten_ordner_anlegen(const fsys::path& ordner) override {
    if (::mkdir(ordner.c_str(), 0700) == 0) return {};
    int nummer = errno;
    struct stat st {};
    if (nummer == EEXIST && ::stat(ordner.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return fehlschlag(ENOTDIR);
      // A folder made earlier with wider rights (or by hand) becomes owner-only.
      if ((st.st_mode & 0077) != 0 && ::chmod(ordner.c_str(), st.st_mode & 0700) != 0) return fehlschlag();
      return {};
    }
    return fehlschlag(nummer);
  }

  Ergebnis ersetzen(const fsys::path& von, const fsys::path& nach) override {
    if (::rename(von.c_str(), nach.c_str()) != 0) return fehlschlag();
    return {};
  }

  Ergebnis umbenennen_ohne_ersetzen(const fsys::path& von, const fsys::path& nach) override {
    if (::renameat2(AT_FDCWD, von.c_str(), AT_FDCWD, nach.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return fehlschlag();
    // The file system can't rename without replacing: a hard link can't replace either.
    if (::link(von.c_str(), nach.c_str()) == 0) {
      if (::unlink(von.c_str()) != 0) return fehlschlag();
      return {};
    }
    if (errno != EPERM && errno != EOPNOTSUPP) return fehlschlag();
    // Nor make hard links (vfat, exFAT): look, then rename.
    if (existiert(nach)) return fehlschlag(EEXIST);
    return ersetzen(von, nach);
  }

  Ergebnis ordner_sichern(const fsys::path& ordner) override {
    Deskriptor d(oeffnen(ordner, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!d.offen()) return fehlschlag();
    if (::fsync(d.fd()) != 0 && errno != EINVAL) return fehlschlag();
    return {};
  }

  Ergebnis entfernen(const fsys::path& pfad) override {
    if (::unlink(pfad.c_str()) != 0) return fehlschlag();
    return {};
  }

  std::expected<std::unique_ptr<Belegung>, std::error_code> belegen(const fsys::path& pfad) override {
    auto d = std::make_unique<Markierung>(oeffnen(pfad, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!d->offen()) return fehlschlag();
    if (auto ok = d->nehmen(pfad); !ok) return std::unexpected(ok.error());
    return d;
  }

  std::expected<bool, std::error_code> unbelegt_entfernen(const fsys::path& pfad) override {
    Markierung d(oeffnen(pfad, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!d.offen()) return fehlschlag();
    if (auto ok = d.nehmen(pfad); !ok) {
      if (ok.error() == std::errc::resource_unavailable_try_again) return false;
      return std::unexpected(ok.error());
    }
    if (::unlink(pfad.c_str()) != 0) return fehlschlag();
    return true;
  }

  Ergebnis ordner_entfernen(const fsys::path& ordner) override {
    if (::rmdir(ordner.c_str()) != 0) return fehlschlag();
    return {};
  }

  Ergebnis verknuepfen(const fsys::path& von, const fsys::path& nach) override {
    if (::link(von.c_str(), nach.c_str()) != 0) return fehlschlag();
    return {};
  }
};

}  // namespace

Dateisystem& system_dateisystem() {
  static PosixDateisystem dateisystem;
  return dateisystem;
}

}  // namespace ovrel
