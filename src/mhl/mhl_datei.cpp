/*
 * Reads a record file through fremd_lesen with the size cap, and turns the errors that mean a
 * refusal into texts for the user.
 */
#include "mhl/mhl_datei.h"

#include "base/pfad_text.h"

namespace ovrel {

std::expected<std::string, std::error_code> mhl_datei_lesen(Dateisystem& ablage, const std::filesystem::path& datei) {
  return ablage.fremd_lesen(datei, mhl_dateigrenze);
}

std::optional<std::string> mhl_abgelehnt(const std::filesystem::path& datei, std::error_code fehler) {
  // Only these two codes and file_too_large count as refusals; any other error gets nothing.
  if (fehler == std::errc::too_many_symbolic_link_levels || fehler == std::errc::invalid_argument)
    return pfad_fehler(datei, "not a regular file");
  if (fehler == std::errc::file_too_large) return pfad_fehler(datei, "larger than 256 MiB");
  return std::nullopt;
}

}  // namespace ovrel
