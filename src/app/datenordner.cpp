/*
 * Works out the data folder from XDG_DATA_HOME and HOME. getenv is read only through
 * datenordner_aus_umgebung.
 */
#include "app/datenordner.h"

#include <cstdlib>

#include "base/utf8.h"

namespace ovrel {
namespace {

std::optional<std::string> umgebung(const char* name) {
  const char* wert = std::getenv(name);
  return wert ? std::optional<std::string>(wert) : std::nullopt;
}

}  // namespace

std::expected<std::filesystem::path, std::string> datenordner_pfad(const std::optional<std::string>& xdg_data_home,
                                                                  const std::optional<std::string>& home) {
  std::filesystem::path basis;
  // Example: an XDG_DATA_HOME of "data" is relative and skipped, so with HOME "/home/u" the folder
  // is /home/u/.local/share followed by app_kennung.
  if (xdg_data_home && !xdg_data_home->empty() && xdg_data_home->front() == '/') {
    basis = *xdg_data_home;
  } else if (home && !home->empty()) {
    basis = std::filesystem::path(*home) / ".local" / "share";
  } else {
    return std::unexpected("HOME is not set \u2013 can't find the folder for ovrel's data");
  }
  // The UTF-8 text is only checked for errors; its value is dropped and the path is built from
  // basis.
  auto text = pfad_als_utf8(basis);
  if (!text) return std::unexpected(text.error());
  return basis / app_kennung;
}

std::expected<std::filesystem::path, std::string> datenordner_aus_umgebung() {
  return datenordner_pfad(umgebung("XDG_DATA_HOME"), umgebung("HOME"));
}

}  // namespace ovrel
