/*
 * Turns a target from the page into something the desktop opener may show. A web address goes to
 * the opener as it is. Any other target must be an absolute path that `Dateisystem` reports as a
 * folder or a regular file, and a file is replaced by the folder it lies in. Each refusal comes
 * back as one formatted line, and the opener's own result is passed back unchanged.
 */
#include "app/befehle/reveal.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "base/utf8.h"
#include "platform/zeigen.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

bool ist_webadresse(std::string_view ziel) {
  std::string anfang = ascii_klein(ziel.substr(0, 8));
  std::size_t schema = anfang.starts_with("https://") ? 8 : anfang.starts_with("http://") ? 7 : 0;
  auto unsicher = [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; };
  return schema && ziel.size() > schema && std::ranges::none_of(ziel, unsicher);
}

// The folder to show for `ziel`, or the refusal.
std::expected<std::string, std::string> zu_zeigen(Dateisystem& dfs, const std::string& ziel) {
  fs::path pfad(ziel);
  // Relative paths are refused before the file system is asked anything.
  if (!pfad.is_absolute()) return std::unexpected(fmt::format("{} is not a folder, a file or a web address", ziel));
  auto status = dfs.ziel_status(pfad);
  if (!status) return std::unexpected(fmt::format("{} can't be found", ziel));
  if (status->art == fs::file_type::directory) return ziel;
  if (status->art == fs::file_type::regular) return pfad.parent_path().string();
  return std::unexpected(fmt::format("{} is not a folder, a file or a web address", ziel));
}

}  // namespace

std::expected<void, std::string> reveal(const std::string& ziel, Dateisystem& dfs, const Oeffner& oeffnen) {
  if (ist_webadresse(ziel)) return oeffnen(ziel);
  auto ordner = zu_zeigen(dfs, ziel);
  if (!ordner) return std::unexpected(ordner.error());
  return oeffnen(*ordner);
}

std::expected<void, std::string> reveal(const std::string& ziel, Dateisystem& dfs) {
  return reveal(ziel, dfs, [](std::string_view z) { return zeigen(z); });
}

}  // namespace ovrel
