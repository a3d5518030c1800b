#include "platform/linux/offene_datei.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/linux/fd.h"
#include "platform/linux/fuse_cache.h"

namespace ovrel {
namespace {

class PosixLeseDatei final : public LeseDatei {
 public:
  // `medium`: opened to be read from its medium (`direkt_oeffnen`), which
  // `vom_medium` says was reached; else its reads go through the file cache.
  PosixLeseDatei(int fd, bool direkt, bool medium, bool vom_medium)
      : datei_(fd), direkt_(direkt), medium_(medium), vom_medium_(medium && vom_medium) {}

  bool vom_medium() const override { return vom_medium_; }

  bool zum_medium(bool sichern) override {
    if (!medium_) return false;
    if (sichern && !fuse_sichern(datei_.fd())) return false;
    return fuse_cache_verwerfen(datei_.fd());
  }

  void verstreut_lesen() override { ::posix_fadvise(datei_.fd(), 0, 0, POSIX_FADV_RANDOM); }

  std::expected<std::size_t, std::error_code> lesen(std::span<std::byte> puffer) override {
    for (;;) {
      ssize_t n = ::read(datei_.fd(), puffer.data(), puffer.size());
      if (n >= 0) {
        position_ += static_cast<std::uint64_t>(n);
        // After a short direct read the position may be unaligned, which a
        // direct read refuses; the rest (normally nothing) is read plainly.
        if (direkt_ && position_ % direkt_ausrichtung != 0) ohne_direkt();
        return static_cast<std::size_t>(n);
      }
      if (errno == EINTR) continue;
      // Some file systems accept the open flag and refuse the read.
      if (errno == EINVAL && direkt_ && position_ == 0) {
        ohne_direkt();
        continue;
      }
      return std::unexpected(letzter_fehler());
    }
  }

  std::expected<void, std::error_code> springen(std::uint64_t offset) override {
    if (::lseek(datei_.fd(), static_cast<off_t>(offset), SEEK_SET) < 0)
      return std::unexpected(letzter_fehler());
    position_ = offset;
    return {};
  }

  std::expected<std::uint64_t, std::error_code> groesse() override {
    struct stat st {};
    if (::fstat(datei_.fd(), &st) != 0) return std::unexpected(letzter_fehler());
    return static_cast<std::uint64_t>(st.st_size);
  }

  std::expected<Dateistatus, std::error_code> status() override {
    return status_lesen(datei_.fd(), "", AT_EMPTY_PATH);
  }

  // Falls back to plain reads with the file's cached pages dropped first.
  void ohne_direkt() {
    int flags = ::fcntl(datei_.fd(), F_GETFL);
    if (flags >= 0) ::fcntl(datei_.fd(), F_SETFL, flags & ~O_DIRECT);
    ::posix_fadvise(datei_.fd(), 0, 0, POSIX_FADV_DONTNEED);
    direkt_ = false;
  }

 private:
  Deskriptor datei_;
  bool direkt_;
  bool medium_;
  bool vom_medium_;
  std::uint64_t position_ = 0;
};

// Writes through the file cache; `abschliessen` puts the data on the medium.
// Every `anstoss` bytes written (and the rest, on `anstossen`) are handed to
// the disk's write-back at once, so the medium gets a steady stream of writes
// beside the reads rather than the whole file at its flush. On FUSE the
// driver writes through its device's cache, which only an fsync of the file
// gets it to write out: there every flush is one.
class PosixSchreibDatei final : public SchreibDatei {
 public:
  static constexpr std::uint64_t anstoss = 16ull << 20;

  explicit PosixSchreibDatei(int fd) : datei_(fd), fuse_(auf_fuse(fd)) {}

  std::expected<void, std::error_code> schreiben(std::span<const std::byte> daten) override {
    auto ok = ganz_schreiben(datei_.fd(), daten);
    if (!ok) return ok;
    geschrieben_ += daten.size();
    if (geschrieben_ - angestossen_ >= anstoss) anstossen();
    return ok;
  }

  void anstossen() override {
    if (geschrieben_ == angestossen_) return;
    // Only a start: errors show at the flush.
    (void)::sync_file_range(datei_.fd(), static_cast<off_t>(angestossen_),
                            static_cast<off_t>(geschrieben_ - angestossen_), SYNC_FILE_RANGE_WRITE);
    angestossen_ = geschrieben_;
  }

  std::expected<void, std::error_code> abschliessen() override {
    while ((fuse_ ? ::fsync(datei_.fd()) : ::fdatasync(datei_.fd())) != 0) {
      if (errno == EINTR) continue;
      auto fehler = letzter_fehler();
      (void)datei_.schliessen();
      return std::unexpected(fehler);
    }
    fuse_geschrieben(datei_.fd());
    // The data is on the medium now; keep it from crowding the file cache.
    ::posix_fadvise(datei_.fd(), 0, 0, POSIX_FADV_DONTNEED);
    return datei_.schliessen();
  }

  std::expected<void, std::error_code> bereich_sichern(std::uint64_t von, std::uint64_t laenge) override {
    if (fuse_) {
      while (::fsync(datei_.fd()) != 0)
        if (errno != EINTR) return std::unexpected(letzter_fehler());
      fuse_geschrieben(datei_.fd());
      ::posix_fadvise(datei_.fd(), static_cast<off_t>(von), static_cast<off_t>(laenge), POSIX_FADV_DONTNEED);
      return {};
    }
    const unsigned art = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    while (::sync_file_range(datei_.fd(), static_cast<off_t>(von), static_cast<off_t>(laenge), art) != 0) {
      if (errno == EINTR) continue;
      // A file system without the call (some FUSE drivers) flushes the whole file.
      if (errno == ENOSYS || errno == EINVAL || errno == ESPIPE) {
        while (::fdatasync(datei_.fd()) != 0)
          if (errno != EINTR) return std::unexpected(letzter_fehler());
        break;
      }
      return std::unexpected(letzter_fehler());
    }
    fuse_geschrieben(datei_.fd());
    ::posix_fadvise(datei_.fd(), static_cast<off_t>(von), static_cast<off_t>(laenge), POSIX_FADV_DONTNEED);
    return {};
  }

 private:
  Deskriptor datei_;
  bool fuse_;
  std::uint64_t geschrieben_ = 0;
  std::uint64_t angestossen_ = 0;
};

}  // namespace

std::unique_ptr<LeseDatei> lese_datei(int fd) {
  return std::make_unique<PosixLeseDatei>(fd, false, false, false);
}

std::unique_ptr<LeseDatei> direkt_lese_datei(int fd, bool vom_medium) {
  return std::make_unique<PosixLeseDatei>(fd, true, true, vom_medium);
}

std::unique_ptr<LeseDatei> lese_datei_ohne_direkt(int fd, bool vom_medium) {
  auto datei = std::make_unique<PosixLeseDatei>(fd, true, true, vom_medium);
  datei->ohne_direkt();
  return datei;
}

std::unique_ptr<SchreibDatei> schreib_datei(int fd) {
  return std::make_unique<PosixSchreibDatei>(fd);
}

}  // namespace ovrel
