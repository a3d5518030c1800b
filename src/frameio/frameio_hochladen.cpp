/*
 * Runs one job in a fixed order: it checks that a project is chosen, mirrors the folder levels,
 * uploads every file into the innermost folder, then sets the metadata. The job's total bytes are
 * measured before any upload, so progress runs across all files instead of restarting for each
 * one. The first file error aborts the job. A metadata error does not fail the upload; it is
 * returned inside the result.
 */
#include "frameio/frameio_hochladen.h"

#include "frameio/frameio_datei.h"
#include "frameio/frameio_metadaten.h"
#include "frameio/frameio_ordner.h"

namespace ovrel {
namespace {

std::uint64_t gemessen(Dateisystem& ablage, const std::filesystem::path& pfad) {
  auto status = ablage.ziel_status(pfad);
  // A size that can't be read counts as 0 here; the upload of that file then fails on its own
  // lookup.
  return status ? status->groesse : 0;
}

}  // namespace

std::expected<FrameioErgebnis, std::string> frameio_hochladen(const FrameioZugang& zugang, const Konto& konto,
                                                              const std::string& oberordner,
                                                              const std::filesystem::path& ordnerpfad,
                                                              const std::vector<FrameioDatei>& dateien,
                                                              const FrameioMetadaten& metadaten,
                                                              FrameioFortschritt& fortschritt, Dateisystem& ablage) {
  if (konto.projekt_id.empty() || konto.root_folder_id.empty())
    return std::unexpected("Choose a Frame.io project in Settings");

  auto ordner = ordner_spiegeln(zugang, konto.account_id, konto.root_folder_id, ordner_ebenen(oberordner, ordnerpfad));
  if (!ordner) return std::unexpected(ordner.error());

  JobStand stand;
  std::uint64_t summe = 0;
  for (const FrameioDatei& d : dateien) summe += gemessen(ablage, d.pfad);
  // A job whose files all measure 0 bytes divides by 1 instead of 0.
  stand.gesamt = summe == 0 ? 1.0 : static_cast<double>(summe);

  std::vector<std::string> datei_ids;
  for (const FrameioDatei& d : dateien) {
    auto id = datei_hochladen(zugang, konto.account_id, *ordner, d.pfad, stand, fortschritt, ablage);
    if (!id) return std::unexpected(id.error());
    datei_ids.push_back(std::move(*id));
    // Measured again after the upload, so the next file's progress starts past this one.
    stand.erledigt += gemessen(ablage, d.pfad);
  }

  FrameioErgebnis ergebnis;
  ergebnis.dateien = dateien.size();
  ergebnis.metadaten_fehler = metadaten_setzen(zugang, konto, datei_ids, metadaten);
  return ergebnis;
}

}  // namespace ovrel
