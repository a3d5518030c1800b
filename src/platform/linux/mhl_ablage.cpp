/*
 * Keeps MHL files on the local file system through POSIX calls, with errors returned as strerror
 * text. A new file is created exclusively; a replacement is written to a temporary file and
 * renamed over its target. In both cases the data is fsynced before the file is closed, and then
 * the containing folder is fsynced so that its new entry reaches the medium as well. Datei owns
 * one descriptor per operation and closes it on every return path. mhl_ablage_system hands out a
 * single shared instance.
 */
#include "platform/mhl_ablage.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace ovrel {
namespace {

std::unexpected<std::string> fehler(int nummer) {
  return std::unexpected(std::string(std::strerror(nummer)));
}

// Owns one descriptor and closes it when destroyed, unless schliessen has already done so. Copying
// is deleted so that the descriptor is closed only once.
class Datei {
 public:
  explicit Datei(int fd) : fd_(fd) {}
  ~Datei() {
    if (fd_ >= 0) ::close(fd_);
  }
  Datei(const Datei&) = delete;
  Datei& operator=(const Datei&) = delete;
  int fd() const { return fd_; }
  // Closes now so that a failing close is seen; returns errno or 0.
  int schliessen() {
    int r = ::close(fd_);
    // Set to -1 even when close fails, so the destructor never closes the same number a second
    // time.
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Writes every byte and flushes to the medium; returns errno or 0.
int alles_schreiben(Datei& datei, std::string_view bytes) {
  // A write may take fewer bytes than offered, so the rest is written again; a write interrupted
  // by a signal (EINTR) is simply retried.
  while (!bytes.empty()) {
    ssize_t n = ::write(datei.fd(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // The fsync comes before the close, and the close's own result is returned, so a failure at
  // either step reaches the caller.
  if (::fsync(datei.fd()) != 0) return errno;
  return datei.schliessen();
}

// Flushes a folder's entries to the medium. File systems that can't sync a
// folder (EINVAL) are taken as done.
int ordner_sichern(const std::filesystem::path& ordner) {
  int fd = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  Datei d(fd);
  if (::fsync(fd) != 0 && errno != EINVAL) return errno;
  return 0;
}

std::filesystem::path ordner_von(const std::filesystem::path& datei) {
  auto ordner = datei.parent_path();
  // A bare name such as "a.mhl" has an empty parent path; "." lets the folder still be opened and
  // synced.
  return ordner.empty() ? std::filesystem::path(".") : ordner;
}

class SystemAblage final : public MhlAblage {
 public:
  std::expected<void, std::string> ordner_anlegen(const std::filesystem::path& ordner) override {
    std::error_code ec;
    std::filesystem::create_directories(ordner, ec);
    if (ec) return std::unexpected(ec.message());
    return {};
  }

  std::expected<std::vector<std::string>, std::string> namen(
      const std::filesystem::path& ordner) override {
    DIR* dir = ::opendir(ordner.c_str());
    if (!dir) return fehler(errno);
    std::vector<std::string> liste;
    // Names come in readdir's order, unsorted.
    while (dirent* e = ::readdir(dir)) {
      std::string_view name = e->d_name;
      if (name != "." && name != "..") liste.emplace_back(name);
    }
    ::closedir(dir);
    return liste;
  }

  bool vorhanden(const std::filesystem::path& pfad) override {
    struct stat st;
    // lstat does not follow the last link, so a symbolic link counts as present even when its
    // target is missing.
    return ::lstat(pfad.c_str(), &st) == 0;
  }

  std::expected<std::string, std::string> lesen(const std::filesystem::path& datei) override {
    int fd = ::open(datei.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fehler(errno);
    Datei d(fd);
    std::string inhalt;
    char puffer[65536];
    for (;;) {
      ssize_t n = ::read(fd, puffer, sizeof puffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fehler(errno);
      }
      if (n == 0) break;
      inhalt.append(puffer, static_cast<std::size_t>(n));
    }
    return inhalt;
  }

  std::expected<void, std::string> neu_schreiben(const std::filesystem::path& datei,
                                                 std::string_view bytes) override {
    // O_EXCL makes the open fail with EEXIST when the file already exists, so an existing file is
    // never overwritten here.
    int fd = ::open(datei.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fehler(errno);
    Datei d(fd);
    if (int e = alles_schreiben(d, bytes)) return fehler(e);
    if (int e = ordner_sichern(ordner_von(datei))) return fehler(e);
    return {};
  }

  std::expected<void, std::string> ersetzen(const std::filesystem::path& ziel,
                                            const std::filesystem::path& temp,
                                            std::string_view bytes) override {
    // O_TRUNC empties a temporary file left over from an earlier attempt.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fehler(errno);
    Datei d(fd);
    int e = alles_schreiben(d, bytes);
    // The rename happens only after the data is flushed. Because rename is atomic, the target
    // holds either its old content or all of the new bytes.
    if (e == 0 && ::rename(temp.c_str(), ziel.c_str()) != 0) e = errno;
    if (e != 0) {
      ::unlink(temp.c_str());
      return fehler(e);
    }
    if (int s = ordner_sichern(ordner_von(ziel))) return fehler(s);
    return {};
  }

  std::expected<void, std::string> umbenennen_neu(const std::filesystem::path& von,
                                                  const std::filesystem::path& nach) override {
    // RENAME_NOREPLACE makes the kernel itself refuse with EEXIST when `nach` exists. Any error
    // other than EINVAL or ENOSYS is returned as it is.
    if (::renameat2(AT_FDCWD, von.c_str(), AT_FDCWD, nach.c_str(), RENAME_NOREPLACE) == 0)
      return {};
    if (errno != EINVAL && errno != ENOSYS) return fehler(errno);
    // The file system can't refuse a replacement itself (vfat, exFAT).
    if (vorhanden(nach)) return fehler(EEXIST);
    if (::rename(von.c_str(), nach.c_str()) != 0) return fehler(errno);
    return {};
  }
};

}  // namespace

MhlAblage& mhl_ablage_system() {
  // A function-local static is built on the first call, and C++ makes that initialisation
  // thread-safe.
  static SystemAblage ablage;
  return ablage;
}

}  // namespace ovrel
