// The upload of one job to the chosen Frame.io project: mirrors the job's
// folder levels under the project's root folder (creating what is missing),
// creates one Frame.io file per local file and streams its bytes in the
// parts Frame.io hands out, reports throttled progress as `frameio`
// "uploading" events, and finally sets the job's metadata as text fields.
//
// Blocking; runs on the upload worker's thread. It takes no lock; the
// progress context belongs to the caller's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ereignisse.h"
#include "frameio/frameio_anfrage.h"
#include "frameio/frameio_auftrag.h"
#include "frameio/konto.h"
#include "platform/dateien.h"

namespace ovrel {

using Monoton = std::chrono::steady_clock;

struct FrameioFortschritt {
  Monoton::time_point letzte_meldung;  // of the last progress event
  Ereignisse* ereignisse = nullptr;
  std::string kartenname;              // the events' "card"
  std::function<Monoton::time_point()> jetzt = [] { return Monoton::now(); };
};

// Progress events come at most this often.
inline constexpr std::chrono::nanoseconds frameio_meldeabstand = std::chrono::milliseconds(500);

struct FrameioErgebnis {
  std::uint64_t dateien = 0;                    // every one of them is uploaded
  std::optional<std::string> metadaten_fehler;  // the files are up, their metadata not
};

using FrameioFelder = std::unordered_map<std::string, std::string>;  // field name → definition id
using FrameioMetadaten = std::vector<std::pair<std::string, std::string>>;  // field name, value

// {"field_definition_id":…,"value":…} as compact JSON, or nothing when the map lacks the name.
std::optional<std::string> metadaten_wert(const FrameioFelder& felder,
                                          const std::pair<std::string, std::string>& paar);

std::expected<FrameioErgebnis, std::string> frameio_hochladen(const FrameioZugang& zugang, const Konto& konto,
                                                              const std::string& oberordner,
                                                              const std::filesystem::path& ordnerpfad,
                                                              const std::vector<FrameioDatei>& dateien,
                                                              const FrameioMetadaten& metadaten,
                                                              FrameioFortschritt& fortschritt,
                                                              Dateisystem& ablage);

}  // namespace ovrel
