/*
 * Estimates whether a destination has room for a set of files: each size is rounded up to the
 * drive's allocation unit, the room freed by files being overwritten is subtracted, and the total
 * is compared with the free space measured on the nearest folder that exists.
 */
#include "offload/platz_pruefen.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/groesse_text.h"
#include "base/pfad_text.h"

namespace ovrel {

std::uint64_t belegter_platz(std::uint64_t groesse, std::uint64_t block) {
  if (block <= 1) return groesse;
  // Rounds up to whole units, for example 5000 bytes with 4096-byte blocks gives 1 + 1 = 2 units,
  // 8192 bytes, while exactly 8192 stays 8192.
  return (groesse / block + (groesse % block != 0)) * block;
}

std::filesystem::path naechster_ordner(const std::filesystem::path& ziel, Dateisystem& fs) {
  std::filesystem::path ordner = ziel;
  for (;;) {
    // A relative path none of whose folders exist climbs down to the empty path, which has no
    // relative part, and stops there.
    if (fs.ziel_status(ordner) || !ordner.has_relative_path()) break;
    auto oben = ordner.parent_path();
    // A root is its own parent, which ends the climb.
    if (oben == ordner) break;
    ordner = oben;
  }
  return ordner;
}

std::optional<Speicherplatz> platz_messen(const std::filesystem::path& ziel, Dateisystem& fs) {
  return fs.platz(naechster_ordner(ziel, fs));
}

std::expected<void, std::string> platz_pruefen(const std::filesystem::path& ziel,
                                               const std::vector<std::uint64_t>& groessen,
                                               Dateisystem& fs,
                                               const std::vector<std::uint64_t>& ueberschrieben) {
  const std::filesystem::path ordner = naechster_ordner(ziel, fs);
  auto platz = fs.platz(ordner);
  if (!platz) return {};
  std::uint64_t bedarf = 0;
  for (auto groesse : groessen) bedarf += belegter_platz(groesse, platz->block);
  std::uint64_t frei_werdend = 0;
  for (auto groesse : ueberschrieben) frei_werdend += belegter_platz(groesse, platz->block);
  // Clamped at zero so that freeing more than is needed doesn't wrap the unsigned total.
  bedarf -= std::min(bedarf, frei_werdend);
  if (platz->frei < bedarf)
    return std::unexpected(fmt::format("Not enough space on {} ({} free, {} needed)",
                                       pfad_text(ordner), groesse_text(platz->frei),
                                       groesse_text(bedarf)));
  return {};
}

}  // namespace ovrel
