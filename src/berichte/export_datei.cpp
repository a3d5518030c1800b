/*
 * Writes or copies an export by way of a fresh temporary file beside the target, which is then
 * renamed over it. On any failure the temporary file is removed and the error names the path it
 * concerns.
 */
#include "berichte/export_datei.h"

#include <vector>

#include "base/pfad_text.h"
#include "platform/dateien.h"

namespace ovrel {

std::filesystem::path temp_neben(Dateisystem& ablage, const std::filesystem::path& ziel) {
  std::string basis = "." + ziel.filename().string() + ".ovrel-tmp";
  std::filesystem::path temp = ziel.parent_path() / basis;
  // For a/b.csv it tries a/.b.csv.ovrel-tmp, then .ovrel-tmp1, .ovrel-tmp2 and so on, until
  // `existiert` reports nothing there.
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

std::expected<void, std::string> export_kopieren(Dateisystem& ablage, const std::filesystem::path& fertig,
                                                 const std::filesystem::path& ziel) {
  // The source is opened first, so a missing source fails before any temporary file is made.
  auto quelle = ablage.lesen_oeffnen(fertig);
  if (!quelle) return std::unexpected(pfad_fehler(fertig, quelle.error()));
  const std::filesystem::path temp = temp_neben(ablage, ziel);
  // Created exclusively, so a file that appears at the chosen name after the check is never
  // overwritten.
  auto kopie = ablage.schreiben_oeffnen(temp, Anlegen::Exklusiv);
  if (!kopie) return std::unexpected(pfad_fehler(ziel, kopie.error()));
  std::vector<std::byte> puffer(1 << 20);
  // Errors are blamed on the target unless reading the source failed, which switches the path to
  // `fertig`.
  std::filesystem::path fehler_bei = ziel;
  std::expected<void, std::error_code> ok;
  for (;;) {
    auto n = (*quelle)->lesen(puffer);
    if (!n) {
      ok = std::unexpected(n.error());
      fehler_bei = fertig;
      break;
    }
    // A read of zero bytes marks the end of the source.
    if (*n == 0) break;
    ok = (*kopie)->schreiben(std::span(puffer).first(*n));
    if (!ok) break;
  }
  // Flushing and closing is done only when every piece was written.
  if (ok) ok = (*kopie)->abschliessen();
  // The write handle is released before the rename.
  kopie->reset();
  if (ok) ok = ablage.ersetzen(temp, ziel);
  if (!ok) {
    (void)ablage.entfernen(temp);
    return std::unexpected(pfad_fehler(fehler_bei, ok.error()));
  }
  (void)ablage.ordner_sichern(ordner_von(ziel));
  return {};
}

}  // namespace ovrel
