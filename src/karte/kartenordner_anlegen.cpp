#include "karte/kartenordner_anlegen.h"

#include <fmt/format.h>

#include "base/xml_zeichen.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

std::string pfadfehler(const fs::path& pfad, std::error_code fehler) {
  return fmt::format("{}: {}", utf8_ersetzt(pfad.native()), fehler.message());
}

std::expected<void, std::string> anlegen(Dateisystem& dfs, const fs::path& ordner, std::string_view ordner_text) {
  if (auto ok = dfs.ordner_anlegen(ordner.parent_path()); !ok)
    return std::unexpected(pfadfehler(ordner.parent_path(), ok.error()));
  auto ok = dfs.ordner_neu_anlegen(ordner);
  if (ok) return {};
  if (ok.error() == std::errc::file_exists)
    return std::unexpected(fmt::format("Folder {} already exists \u2013 stopped", ordner_text));
  return std::unexpected(pfadfehler(ordner, ok.error()));
}

}  // namespace

std::expected<void, std::string> kartenordner_anlegen(Dateisystem& fs, const Kartenordner& ordner,
                                                     std::string_view ordner_text) {
  if (auto ok = anlegen(fs, ordner.haupt, ordner_text); !ok) return ok;
  for (const auto& s : ordner.sicherungen)
    if (auto ok = anlegen(fs, s, ordner_text); !ok) return ok;
  return {};
}

}  // namespace ovrel
