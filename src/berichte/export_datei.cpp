#include "berichte/export_datei.h"

#include "base/pfad_text.h"
#include "platform/dateien.h"

namespace ovrel {

std::filesystem::path temp_neben(Dateisystem& ablage, const std::filesystem::path& ziel) {
  std::string basis = "." + ziel.filename().string() + ".ovrel-tmp";
  std::filesystem::path temp = ziel.parent_path() / basis;
  for (int n = 1; ablage.existiert(temp); ++n) temp = ziel.parent_path() / (basis + std::to_string(n));
  return temp;
}

std::expected<void, std::string> export_schreiben(Dateisystem& ablage, const std::filesystem::path& ziel,
                                                  std::string_view bytes) {
  if (auto ok = durch_temp_ersetzen(ablage, ziel, temp_neben(ablage, ziel), bytes); !ok) {
    return std::unexpected(pfad_fehler(ziel, ok.error()));
  }
  return {};
}

}  // namespace ovrel
