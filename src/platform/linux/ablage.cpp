/*
 * Implements Ablage on Linux with plain POSIX calls and reports failures as std::error_code,
 * mostly built from errno. Each write goes through alles_schreiben, so success means the bytes
 * were synced to the medium and the descriptor was closed; neu_schreiben also syncs the folder so
 * that the new name lasts. umbenennen_ohne_ersetzen tries renameat2 first, then a hard link, then
 * a look followed by rename. system_ablage hands out one shared instance.
 */
#include "platform/ablage.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/fd.h"

namespace ovrel {
namespace {

using Ergebnis = std::expected<void, std::error_code>;

// The default reads errno at the moment of the call, so call it right after the failing system
// call, before anything else can change errno.
std::unexpected<std::error_code> fehlschlag(int nummer = errno) {
  return std::unexpected(std::error_code(nummer, std::system_category()));
}

// Writes every byte, flushes them to the medium and closes the file.
Ergebnis alles_schreiben(Deskriptor& datei, std::string_view bytes) {
  if (auto ok = ganz_schreiben(datei.fd(), std::as_bytes(std::span(bytes))); !ok) return ok;
  if (::fsync(datei.fd()) != 0) return fehlschlag();
  return datei.schliessen();
}

class SystemAblage final : public Ablage {
 public:
  std::expected<std::string, std::error_code> lesen(const std::filesystem::path& pfad) override {
    Deskriptor d(::open(pfad.c_str(), O_RDONLY | O_CLOEXEC));
    if (!d.offen()) return fehlschlag();
    std::string inhalt;
    char puffer[65536];
    for (;;) {
      ssize_t n = ::read(d.fd(), puffer, sizeof puffer);
      if (n < 0) {
        // A read interrupted by a signal is retried, not reported as an error.
        if (errno == EINTR) continue;
        return fehlschlag();
      }
      if (n == 0) break;
      inhalt.append(puffer, static_cast<std::size_t>(n));
    }
    return inhalt;
  }

  bool existiert(const std::filesystem::path& pfad) override {
    struct stat st;
    // lstat doesn't follow links, so a dangling link counts as existing.
    return ::lstat(pfad.c_str(), &st) == 0;
  }

  std::expected<std::vector<std::string>, std::error_code> namen(const std::filesystem::path& ordner) override {
    DIR* dir = ::opendir(ordner.c_str());
    if (!dir) return fehlschlag();
    std::vector<std::string> liste;
    while (dirent* e = ::readdir(dir)) {
      std::string_view name = e->d_name;
      if (name != "." && name != "..") liste.emplace_back(name);
    }
    ::closedir(dir);
    return liste;
  }

  Ergebnis ordner_anlegen(const std::filesystem::path& ordner) override {
    std::error_code ec;
    std::filesystem::create_directories(ordner, ec);
    if (ec) return std::unexpected(ec);
    return {};
  }

  Ergebnis privaten_ordner_anlegen(const std::filesystem::path& ordner) override {
    // Mode 0700 keeps the folder owner-only, because the umask can only remove bits; only the last
    // path component is created.
    if (::mkdir(ordner.c_str(), 0700) == 0) return {};
    int nummer = errno;
    struct stat st;
    // An existing name is accepted only when it is a folder, and stat follows links to check this;
    // the folder's mode is left as it is.
    if (nummer == EEXIST && ::stat(ordner.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return {};
      return fehlschlag(ENOTDIR);
    }
    return fehlschlag(nummer);
  }

  Ergebnis schreiben(const std::filesystem::path& pfad, std::string_view bytes) override {
    // Creates the file or truncates it; a new file's mode is 0666 less the umask.
    Deskriptor d(::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!d.offen()) return fehlschlag();
    return alles_schreiben(d, bytes);
  }

  Ergebnis neu_schreiben(const std::filesystem::path& pfad, std::string_view bytes) override {
    // O_EXCL: an existing name, a dangling link included, is never followed or replaced.
    Deskriptor d(::open(pfad.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!d.offen()) return fehlschlag();
    // A partly written file is removed so that no half result stays under the name.
    if (auto ok = alles_schreiben(d, bytes); !ok) {
      ::unlink(pfad.c_str());
      return ok;
    }
    return ordner_sichern(ordner_von(pfad));
  }

  Ergebnis ersetzen(const std::filesystem::path& von, const std::filesystem::path& nach) override {
    if (::rename(von.c_str(), nach.c_str()) != 0) return fehlschlag();
    return {};
  }

  Ergebnis umbenennen_ohne_ersetzen(const std::filesystem::path& von, const std::filesystem::path& nach) override {
    if (::renameat2(AT_FDCWD, von.c_str(), AT_FDCWD, nach.c_str(), RENAME_NOREPLACE) == 0) return {};
    // EINVAL or ENOSYS means RENAME_NOREPLACE isn't available here, so a fallback follows; any
    // other error is final.
    if (errno != EINVAL && errno != ENOSYS) return fehlschlag();
    // The file system can't rename without replacing: a hard link can't replace either.
    if (::link(von.c_str(), nach.c_str()) == 0) {
      if (::unlink(von.c_str()) != 0) return fehlschlag();
      return {};
    }
    // EPERM and EOPNOTSUPP mean the file system makes no hard links; other link errors, EEXIST
    // among them, are returned.
    if (errno != EPERM && errno != EOPNOTSUPP) return fehlschlag();
    // Nor make hard links (vfat, exFAT): look, then rename.
    if (existiert(nach)) return fehlschlag(EEXIST);
    return ersetzen(von, nach);
  }

  Ergebnis ordner_sichern(const std::filesystem::path& ordner) override {
    Deskriptor d(::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!d.offen()) return fehlschlag();
    // File systems that can't sync a folder answer EINVAL, and that answer is not treated as a
    // failure.
    if (::fsync(d.fd()) != 0 && errno != EINVAL) return fehlschlag();
    return {};
  }

  Ergebnis entfernen(const std::filesystem::path& pfad) override {
    if (::unlink(pfad.c_str()) != 0) return fehlschlag();
    return {};
  }
};

}  // namespace

Ablage& system_ablage() {
  // Created once, on first use; the initialisation of a function-local static is thread-safe.
  static SystemAblage ablage;
  return ablage;
}

}  // namespace ovrel
