#include "karte/kartenordner_anlegen.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "base/xml_zeichen.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// The tile's text: what failed in the program's own words, the system's reason after it.
std::string pfadfehler(const fs::path& pfad, std::error_code fehler) {
  return fmt::format("Could not create the folder {}: {}", utf8_ersetzt(pfad.native()), fehler.message());
}

// Makes `ordner` with its missing parents, one level at a time, so that
// each folder made is known; an existing folder is success.
std::expected<void, std::error_code> mit_eltern_anlegen(Dateisystem& dfs, const fs::path& ordner,
                                                        std::vector<fs::path>& angelegt) {
  std::vector<fs::path> fehlend;
  for (fs::path p = ordner; !p.empty() && !dfs.existiert(p); p = p.parent_path()) {
    fehlend.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = fehlend.rbegin(); it != fehlend.rend(); ++it) {
    auto ok = dfs.ordner_neu_anlegen(*it);
    if (ok) angelegt.push_back(*it);
    else if (ok.error() != std::errc::file_exists) return ok;
  }
  return {};
}

std::expected<void, std::string> anlegen(Dateisystem& dfs, const fs::path& ordner, std::string_view ordner_text,
                                         std::vector<fs::path>& angelegt) {
  if (auto ok = mit_eltern_anlegen(dfs, ordner.parent_path(), angelegt); !ok)
    return std::unexpected(pfadfehler(ordner.parent_path(), ok.error()));
  auto ok = dfs.ordner_neu_anlegen(ordner);
  if (ok) {
    angelegt.push_back(ordner);
    return {};
  }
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
                                                              const Kartenordner& aktuell,
                                                              std::vector<fs::path>& angelegt) {
  const std::vector<fs::path> erlaubt = alle(aktuell);
  for (const auto& o : alle(ordner)) {
    if (ist_ordner(fs, o) || std::ranges::find(erlaubt, o) == erlaubt.end()) continue;
    if (auto ok = mit_eltern_anlegen(fs, o, angelegt); !ok) return std::unexpected(pfadfehler(o, ok.error()));
  }
  return {};
}

std::expected<void, std::string> kartenordner_anlegen(Dateisystem& fs, const Kartenordner& ordner,
                                                     std::string_view ordner_text, std::vector<fs::path>& angelegt) {
  if (auto ok = anlegen(fs, ordner.haupt, ordner_text, angelegt); !ok) return ok;
  for (const auto& s : ordner.sicherungen)
    if (auto ok = anlegen(fs, s, ordner_text, angelegt); !ok) return ok;
  return {};
}

void angelegte_entfernen(Dateisystem& fs, std::vector<fs::path>& angelegt, const fs::path& ziel) {
  for (auto it = angelegt.end(); it != angelegt.begin();) {
    --it;
    if (!ziel.empty() && !liegt_innerhalb(fs, ziel, *it)) continue;
    (void)fs.ordner_entfernen(*it);
    it = angelegt.erase(it);
  }
}

}  // namespace ovrel
