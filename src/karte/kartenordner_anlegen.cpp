#include "karte/kartenordner_anlegen.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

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

std::vector<fs::path> alle(const Kartenordner& k) {
  std::vector<fs::path> aus{k.haupt};
  aus.insert(aus.end(), k.sicherungen.begin(), k.sicherungen.end());
  return aus;
}

}  // namespace

std::expected<void, std::string> fehlende_kartenordner_anlegen(Dateisystem& fs, const Kartenordner& ordner,
                                                              const Kartenordner& aktuell) {
  const std::vector<fs::path> erlaubt = alle(aktuell);
  for (const auto& o : alle(ordner)) {
    if (ist_ordner(fs, o) || std::ranges::find(erlaubt, o) == erlaubt.end()) continue;
    if (auto ok = fs.ordner_anlegen(o.parent_path()); !ok)
      return std::unexpected(pfadfehler(o.parent_path(), ok.error()));
    if (auto ok = fs.ordner_neu_anlegen(o); !ok && ok.error() != std::errc::file_exists)
      return std::unexpected(pfadfehler(o, ok.error()));
  }
  return {};
}

std::expected<void, std::string> kartenordner_anlegen(Dateisystem& fs, const Kartenordner& ordner,
                                                     std::string_view ordner_text) {
  if (auto ok = anlegen(fs, ordner.haupt, ordner_text); !ok) return ok;
  for (const auto& s : ordner.sicherungen)
    if (auto ok = anlegen(fs, s, ordner_text); !ok) return ok;
  return {};
}

}  // namespace ovrel
