/*
 * Walks a ':'-separated search list one entry at a time, joins each absolute folder with the name,
 * and returns the first candidate that is a runnable regular file. The `im_suchpfad_finden` forms
 * drop the reason for a miss, and the one-argument forms read PATH first.
 */
#include "platform/suchpfad.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ovrel {

bool ausfuehrbar(const std::filesystem::path& datei) {
  std::error_code ec;
  return std::filesystem::is_regular_file(datei, ec) && ::access(datei.c_str(), X_OK) == 0;
}

std::expected<std::filesystem::path, SuchpfadFehler> im_suchpfad_suchen(std::string_view name,
                                                                      std::string_view suchpfad) {
  SuchpfadFehler warum;
  // A name that holds a '/' is a path rather than a search; it and an empty name fail with an
  // empty reason.
  if (name.empty() || name.find('/') != std::string_view::npos) return std::unexpected(warum);
  while (true) {
    auto ende = suchpfad.find(':');
    std::filesystem::path ordner(std::string(suchpfad.substr(0, ende)));
    if (!ordner.empty() && ordner.is_absolute()) {
      auto kandidat = ordner / name;
      if (ausfuehrbar(kandidat)) return kandidat;
      // Something of the name that can't be run: the first such one tells
      // why, if nothing after it can be. A link to nothing is nothing.
      if (warum.pfad.empty()) {
        struct stat st {};
        int fehler = 0;
        // stat follows links, so a dangling link gives ENOENT and counts as nothing there, while
        // ELOOP and other errors are kept. A regular file that can't be run becomes EACCES.
        if (::stat(kandidat.c_str(), &st) != 0) fehler = errno == ENOENT || errno == ENOTDIR ? 0 : errno;
        else if (S_ISDIR(st.st_mode)) fehler = EISDIR;
        else fehler = EACCES;
        if (fehler != 0) warum = {kandidat, fehler};
      }
    }
    // The last entry has no ':' after it. "a::b" yields an empty middle entry, which the
    // absolute-folder test skips.
    if (ende == std::string_view::npos) return std::unexpected(warum);
    suchpfad.remove_prefix(ende + 1);
  }
}

std::optional<std::filesystem::path> im_suchpfad_finden(std::string_view name,
                                                        std::string_view suchpfad) {
  auto gefunden = im_suchpfad_suchen(name, suchpfad);
  if (!gefunden) return std::nullopt;
  return std::move(*gefunden);
}

std::expected<std::filesystem::path, SuchpfadFehler> im_suchpfad_suchen(std::string_view name) {
  const char* wert = std::getenv("PATH");
  if (!wert) return std::unexpected(SuchpfadFehler{});
  return im_suchpfad_suchen(name, wert);
}

std::optional<std::filesystem::path> im_suchpfad_finden(std::string_view name) {
  const char* wert = std::getenv("PATH");
  if (!wert) return std::nullopt;
  return im_suchpfad_finden(name, wert);
}

}  // namespace ovrel
