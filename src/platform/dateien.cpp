#include "platform/dateien.h"

namespace ovrel {

bool ist_ordner(Dateisystem& fs, const std::filesystem::path& pfad) {
  auto st = fs.ziel_status(pfad);
  return st && st->art == std::filesystem::file_type::directory;
}

std::expected<void, std::error_code> durch_temp_ersetzen(Dateisystem& fs, const std::filesystem::path& ziel,
                                                         const std::filesystem::path& temp, std::string_view bytes) {
  auto ok = fs.schreiben(temp, bytes);
  if (ok) ok = fs.ersetzen(temp, ziel);
  if (!ok) {
    (void)fs.entfernen(temp);
    return ok;
  }
  return fs.ordner_sichern(ordner_von(ziel));
}

std::filesystem::path ordner_von(const std::filesystem::path& datei) {
  auto ordner = datei.parent_path();
  return ordner.empty() ? std::filesystem::path(".") : ordner;
}

}  // namespace ovrel
