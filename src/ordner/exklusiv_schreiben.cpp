#include "ordner/exklusiv_schreiben.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

namespace ovrel {
namespace {

std::string systemfehler(const std::filesystem::path& pfad, int code) {
  return fmt::format("{}: {} (os error {})", pfad.string(), std::generic_category().message(code), code);
}

}  // namespace

std::expected<void, std::string> exklusiv_schreiben(const std::filesystem::path& pfad, std::string_view inhalt) {
  // "x" opens with O_CREAT | O_EXCL: an existing name, a dangling link included, is never followed or replaced.
  errno = 0;
  std::FILE* datei = std::fopen(pfad.c_str(), "wbx");
  if (!datei) {
    int code = errno;
    if (code == EEXIST) return std::unexpected(fmt::format("{}: a file of this name already exists", pfad.string()));
    return std::unexpected(systemfehler(pfad, code));
  }
  int code = 0;
  auto merken = [&code] { if (code == 0) code = errno != 0 ? errno : EIO; };
  if (!inhalt.empty() && std::fwrite(inhalt.data(), 1, inhalt.size(), datei) != inhalt.size()) merken();
  if (std::fflush(datei) != 0) merken();
  if (std::fclose(datei) != 0) merken();
  if (code != 0) {
    std::error_code ec;
    std::filesystem::remove(pfad, ec);
    return std::unexpected(systemfehler(pfad, code));
  }
  return {};
}

}  // namespace ovrel
