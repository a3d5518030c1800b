#include "platform/ablage.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace ovrel {
namespace {

std::string fehler(const std::filesystem::path& pfad, int nummer) {
  return pfad.string() + ": " + std::generic_category().message(nummer);
}

// Closes the descriptor on every path.
class Datei {
 public:
  explicit Datei(int fd) : fd_(fd) {}
  ~Datei() {
    if (fd_ >= 0) ::close(fd_);
  }
  Datei(const Datei&) = delete;
  Datei& operator=(const Datei&) = delete;
  int fd() const { return fd_; }
  // Closes now and reports the result (a late write error shows here).
  int schliessen() {
    int r = ::close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

class SystemAblage final : public Ablage {
 public:
  std::expected<std::optional<std::string>, std::string> lesen(const std::filesystem::path& pfad) override {
    Datei d(::open(pfad.c_str(), O_RDONLY | O_CLOEXEC));
    if (d.fd() < 0) {
      if (errno == ENOENT) return std::optional<std::string>{};
      return std::unexpected(fehler(pfad, errno));
    }
    std::string inhalt;
    char puffer[65536];
    for (;;) {
      ssize_t n = ::read(d.fd(), puffer, sizeof puffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(fehler(pfad, errno));
      if (n == 0) break;
      inhalt.append(puffer, static_cast<std::size_t>(n));
    }
    return std::optional<std::string>{std::move(inhalt)};
  }

  bool existiert(const std::filesystem::path& pfad) override {
    struct stat st;
    return ::lstat(pfad.c_str(), &st) == 0;
  }

  std::expected<void, std::string> schreiben(const std::filesystem::path& pfad, std::string_view inhalt) override {
    Datei d(::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (d.fd() < 0) return std::unexpected(fehler(pfad, errno));
    while (!inhalt.empty()) {
      ssize_t n = ::write(d.fd(), inhalt.data(), inhalt.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(fehler(pfad, errno));
      inhalt.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(d.fd()) != 0) return std::unexpected(fehler(pfad, errno));
    if (d.schliessen() != 0) return std::unexpected(fehler(pfad, errno));
    return {};
  }

  std::expected<void, std::string> ersetzen(const std::filesystem::path& von,
                                            const std::filesystem::path& nach) override {
    if (::rename(von.c_str(), nach.c_str()) != 0) return std::unexpected(fehler(nach, errno));
    return {};
  }

  std::expected<bool, std::string> umbenennen_ohne_ersetzen(const std::filesystem::path& von,
                                                           const std::filesystem::path& nach) override {
    if (::renameat2(AT_FDCWD, von.c_str(), AT_FDCWD, nach.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(fehler(von, errno));
    // The file system can't rename without replacing: a hard link can't replace either.
    if (::link(von.c_str(), nach.c_str()) != 0) {
      if (errno == EEXIST) return false;
      return std::unexpected(fehler(von, errno));
    }
    if (::unlink(von.c_str()) != 0) return std::unexpected(fehler(von, errno));
    return true;
  }

  std::expected<void, std::string> ordner_sichern(const std::filesystem::path& ordner) override {
    Datei d(::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd() < 0) return std::unexpected(fehler(ordner, errno));
    if (::fsync(d.fd()) != 0) return std::unexpected(fehler(ordner, errno));
    return {};
  }

  std::expected<void, std::string> privaten_ordner_anlegen(const std::filesystem::path& ordner) override {
    if (ordner.has_parent_path() && ordner.parent_path() != ordner) {
      std::error_code ec;
      std::filesystem::create_directories(ordner.parent_path(), ec);
      if (ec) return std::unexpected(fehler(ordner.parent_path(), ec.value()));
    }
    if (::mkdir(ordner.c_str(), 0700) == 0) return {};
    int nummer = errno;
    struct stat st;
    if (nummer == EEXIST && ::stat(ordner.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return {};
      return std::unexpected(fehler(ordner, ENOTDIR));
    }
    return std::unexpected(fehler(ordner, nummer));
  }
};

}  // namespace

Ablage& system_ablage() {
  static SystemAblage ablage;
  return ablage;
}

}  // namespace ovrel
