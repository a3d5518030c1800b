// The upload of one local file: creates the Frame.io file in a folder and
// streams the file's bytes, part by part, to the storage addresses of the
// reply (https only; the API's bearer token never goes there), with a
// throttled progress event after each part. Blocking; the progress context
// belongs to the caller's thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "frameio/frameio_hochladen.h"

namespace ovrel {

// Where a job stands: bytes of the files already finished, and the job's total.
struct JobStand {
  std::uint64_t erledigt = 0;
  double gesamt = 1;
};

// The Frame.io file id (empty when the reply named none), or the error text.
std::expected<std::string, std::string> datei_hochladen(const FrameioZugang& zugang, const std::string& account_id,
                                                        const std::string& ordner_id,
                                                        const std::filesystem::path& pfad, const JobStand& stand,
                                                        FrameioFortschritt& fortschritt, Dateisystem& ablage);

}  // namespace ovrel
