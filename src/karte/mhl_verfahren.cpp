// Kept apart from kartendokumente.cpp so that only callers of the disk
// reading variant link the ASC MHL reader.
#include "karte/kartendokumente.h"

namespace ovrel {

std::vector<Pruefsumme> mhl_verfahren(const std::filesystem::path& quelle,
                                      const std::vector<std::filesystem::path>& relative_ordner, Dateisystem& ablage) {
  return mhl_verfahren(quelle, relative_ordner,
                       [&ablage](const std::filesystem::path& ordner) { return mhl_lesen(ablage, ordner); });
}

}  // namespace ovrel
