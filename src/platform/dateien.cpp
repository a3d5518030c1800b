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

std::filesystem::path schwach_kanonisch(Dateisystem& fs, const std::filesystem::path& pfad) {
  std::error_code ec;
  std::filesystem::path absolut = std::filesystem::absolute(pfad, ec);
  if (ec) absolut = pfad;
  std::filesystem::path kopf = absolut, rest;
  for (;;) {
    if (auto k = fs.kanonisch(kopf)) return (rest.empty() ? *k : *k / rest).lexically_normal();
    if (!kopf.has_relative_path()) return absolut.lexically_normal();
    rest = rest.empty() ? kopf.filename() : kopf.filename() / rest;
    kopf = kopf.parent_path();
  }
}

std::filesystem::path ordner_von(const std::filesystem::path& datei) {
  auto ordner = datei.parent_path();
  return ordner.empty() ? std::filesystem::path(".") : ordner;
}

}  // namespace ovrel
