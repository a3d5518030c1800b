/*
 * Shared helpers for Ablage: atomic replacement through a temporary file, a file's folder, and
 * path error text.
 */
#include "platform/ablage.h"

namespace ovrel {

std::expected<void, std::error_code> durch_temp_ersetzen(Ablage& ablage, const std::filesystem::path& ziel,
                                                         const std::filesystem::path& temp, std::string_view bytes) {
  auto ok = ablage.schreiben(temp, bytes);
  if (ok) ok = ablage.ersetzen(temp, ziel);
  // On either failure the temp file is removed, its own error ignored, and the first error
  // returned.
  if (!ok) {
    (void)ablage.entfernen(temp);
    return ok;
  }
  // Flushing the folder makes the rename durable.
  return ablage.ordner_sichern(ordner_von(ziel));
}

std::filesystem::path ordner_von(const std::filesystem::path& datei) {
  auto ordner = datei.parent_path();
  // "." lets ordner_sichern flush the current folder.
  return ordner.empty() ? std::filesystem::path(".") : ordner;
}

std::string pfadfehler(const std::filesystem::path& pfad, std::error_code fehler) {
  return pfad.string() + ": " + fehler.message();
}

}  // namespace ovrel
