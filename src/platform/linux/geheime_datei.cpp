#include "platform/geheime_datei.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dateien.h"
#include "platform/linux/fd.h"

namespace ovrel {
namespace {

std::expected<void, std::error_code> temp_schreiben(const std::filesystem::path& temp, std::string_view bytes) {
  // A leftover of an earlier crash is removed, never followed or reused with its old mode.
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return std::unexpected(letzter_fehler());
  Deskriptor d(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!d.offen()) return std::unexpected(letzter_fehler());
  if (::fchmod(d.fd(), 0600) != 0) return std::unexpected(letzter_fehler());
  if (auto ok = ganz_schreiben(d.fd(), std::as_bytes(std::span(bytes))); !ok) return ok;
  if (::fsync(d.fd()) != 0) return std::unexpected(letzter_fehler());
  return d.schliessen();
}

// Whoever made the file read-only meant it to keep its content; the rename
// below would replace it regardless, and root may write any file.
bool schreibgeschuetzt(const std::filesystem::path& ziel) {
  struct stat st;
  if (::stat(ziel.c_str(), &st) != 0) return false;  // missing: it is created
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::access(ziel.c_str(), W_OK) != 0 && errno != ENOENT;
}

}  // namespace

std::expected<void, std::string> geheim_speichern(const std::filesystem::path& ziel, std::string_view bytes) {
  if (schreibgeschuetzt(ziel)) return std::unexpected(ziel.string() + ": the file is read-only");
  std::filesystem::path temp = ziel;
  temp += ".tmp";
  auto ok = temp_schreiben(temp, bytes);
  if (!ok) {
    ::unlink(temp.c_str());
    return std::unexpected(temp.string() + ": " + ok.error().message());
  }
  if (::rename(temp.c_str(), ziel.c_str()) != 0) {
    auto fehler = letzter_fehler();
    ::unlink(temp.c_str());
    return std::unexpected(ziel.string() + ": " + fehler.message());
  }
  (void)system_dateisystem().ordner_sichern(ordner_von(ziel));
  return {};
}

}  // namespace ovrel
