#include "karte/kartenordner_anlegen.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/xml_zeichen.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// A folder that couldn't be made, and why.
struct Ordnerfehler {
  fs::path ordner;
  std::error_code fehler;
};

// The tile's text: what failed in the program's own words, the folder by its
// name in the folder that holds it, the system's reason after it.
std::string pfadfehler(const Ordnerfehler& f) {
  const fs::path ordner = f.ordner.has_filename() ? f.ordner : f.ordner.parent_path();
  return fmt::format("Couldn't create the folder {} in {}: {}", utf8_ersetzt(ordner.filename().native()),
                     utf8_ersetzt(ordner.parent_path().native()), f.fehler.message());
}

// Card runs of this process make their folders and take their empty ones
// away again one at a time: a parent one run found there is not removed by
// another before the first has made its folder in it.
std::mutex& ordner_sperre() {
  static std::mutex sperre;
  return sperre;
}

// How often a level is made again when its parent went between the look and
// the making (removed by someone outside this process).
constexpr int versuche = 8;

// Makes `ordner` with its missing parents, one level at a time, so that
// each folder made is known; an existing folder is success. A parent that
// goes while its child is made is made again. A failure names the level
// that couldn't be made.
std::expected<void, Ordnerfehler> mit_eltern_anlegen(Dateisystem& dfs, const fs::path& ordner,
                                                     std::vector<fs::path>& angelegt) {
  std::expected<void, std::error_code> ok;
  fs::path stufe = ordner;
  for (int versuch = 0; versuch < versuche; ++versuch) {
    std::vector<fs::path> fehlend;
    for (fs::path p = ordner; !p.empty() && !dfs.existiert(p); p = p.parent_path()) {
      fehlend.push_back(p);
      if (p == p.parent_path()) break;
    }
    ok = {};
    for (auto it = fehlend.rbegin(); it != fehlend.rend() && ok; ++it) {
      stufe = *it;
      ok = dfs.ordner_neu_anlegen(*it);
      if (ok) angelegt.push_back(*it);
      else if (ok.error() == std::errc::file_exists) ok = {};
    }
    if (ok) return {};
    if (ok.error() != std::errc::no_such_file_or_directory) break;
  }
  return std::unexpected(Ordnerfehler{stufe, ok.error()});
}

std::expected<void, std::string> anlegen(Dateisystem& dfs, const fs::path& ordner, std::string_view ordner_text,
                                         std::vector<fs::path>& angelegt) {
  std::expected<void, std::error_code> ok;
  for (int versuch = 0; versuch < versuche; ++versuch) {
    if (auto eltern = mit_eltern_anlegen(dfs, ordner.parent_path(), angelegt); !eltern)
      return std::unexpected(pfadfehler(eltern.error()));
    ok = dfs.ordner_neu_anlegen(ordner);
    if (ok) {
      angelegt.push_back(ordner);
      return {};
    }
    if (ok.error() != std::errc::no_such_file_or_directory) break;
  }
  if (ok.error() == std::errc::file_exists)
    return std::unexpected(fmt::format("Folder {} already exists \u2013 stopped", ordner_text));
  return std::unexpected(pfadfehler({ordner, ok.error()}));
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
  std::lock_guard sperre(ordner_sperre());
  for (const auto& o : alle(ordner)) {
    if (ist_ordner(fs, o) || std::ranges::find(erlaubt, o) == erlaubt.end()) continue;
    if (auto ok = mit_eltern_anlegen(fs, o, angelegt); !ok) return std::unexpected(pfadfehler(ok.error()));
  }
  return {};
}

std::expected<void, std::string> kartenordner_anlegen(Dateisystem& fs, const Kartenordner& ordner,
                                                     std::string_view ordner_text, std::vector<fs::path>& angelegt) {
  std::lock_guard sperre(ordner_sperre());
  if (auto ok = anlegen(fs, ordner.haupt, ordner_text, angelegt); !ok) return ok;
  for (const auto& s : ordner.sicherungen)
    if (auto ok = anlegen(fs, s, ordner_text, angelegt); !ok) return ok;
  return {};
}

void angelegte_entfernen(Dateisystem& fs, std::vector<fs::path>& angelegt, const fs::path& ziel) {
  std::lock_guard sperre(ordner_sperre());
  for (auto it = angelegt.end(); it != angelegt.begin();) {
    --it;
    if (!ziel.empty() && !liegt_innerhalb(fs, ziel, *it)) continue;
    (void)fs.ordner_entfernen(*it);
    it = angelegt.erase(it);
  }
}

}  // namespace ovrel
