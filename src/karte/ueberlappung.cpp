/*
 * Finds a production folder that contains a source folder or lies inside it, comparing canonical
 * paths.
 */
#include "karte/ueberlappung.h"

#include "platform/laufwerke.h"

namespace ovrel {
namespace {

std::filesystem::path kanonisch(Dateisystem& fs, const std::filesystem::path& p) {
  auto k = fs.kanonisch(p);
  // A path that can't be made canonical is compared as given.
  return k ? *k : p;
}

}  // namespace

std::optional<std::filesystem::path> ueberlappung(Dateisystem& fs, const std::filesystem::path& quelle,
                                                  const std::vector<std::filesystem::path>& produktionsordner) {
  const auto q = kanonisch(fs, quelle);
  for (const auto& ordner : produktionsordner) {
    const auto p = kanonisch(fs, ordner);
    // Tested both ways; the folder is returned as given, not in canonical form.
    if (pfad_enthaelt(p, q) || pfad_enthaelt(q, p)) return ordner;
  }
  return std::nullopt;
}

}  // namespace ovrel
