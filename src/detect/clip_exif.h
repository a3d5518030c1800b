// What ExifTool tells about clip files: one run over a list of files, each
// file's object kept under its full path text. The card's clip list and
// the reading ahead during a copy (clip_vorlauf.h) ask the same tags in the
// same way, so a file's answer doesn't depend on which run read it.
// Stateless; safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "detect/werkzeuge.h"
#include "platform/dialog_prozess.h"
#include "platform/prozess.h"

namespace ovrel {

// Full path text of a file → ExifTool's object for it.
using ExifAntworten = std::unordered_map<std::string, nlohmann::json>;

// The form of a card folder its clips' paths are built on: absolute and
// normalised, so the same file gets the same path text wherever it is read.
std::filesystem::path clip_kartenordner(const std::filesystem::path& kartenordner);

// Runs `exiftool` once over `dateien` (absolute paths) and adds each file's
// object to `antworten`; a file already there keeps its object. False when
// ExifTool gave no readable answer (or passed `exiftool_grenzen` of the
// files from `grundzeit` and was ended): then nothing is added. `bei_datei`
// `ueber_zeit` and `grund` as in `exiftool_json` (werkzeuge.h).
bool clip_exif_lesen(const ProzessBefehl& exiftool, const std::vector<std::filesystem::path>& dateien,
                     ExifAntworten& antworten, const std::function<void(std::size_t gegeben)>& bei_datei = {},
                     std::chrono::milliseconds grundzeit = werkzeug_grundzeit, bool* ueber_zeit = nullptr,
                     ExifOhneAntwort* grund = nullptr);

// The same through one ExifTool kept running for many runs ("-stay_open"),
// which saves its start (a tenth of a second and more) on every run. It is
// started on the first run and again after one that failed (one past its
// limits is killed). One thread at a time; ExifTool ends with the object.
class ExifSitzung {
 public:
  explicit ExifSitzung(ProzessBefehl exiftool, std::chrono::milliseconds grundzeit = werkzeug_grundzeit);
  ~ExifSitzung();
  ExifSitzung(const ExifSitzung&) = delete;
  ExifSitzung& operator=(const ExifSitzung&) = delete;

  // `ueber_zeit`, when given, tells whether the run was ended at its time limit.
  bool lesen(const std::vector<std::filesystem::path>& dateien, ExifAntworten& antworten, bool* ueber_zeit = nullptr);

 private:
  ProzessBefehl exiftool_;
  std::chrono::milliseconds grundzeit_;
  std::unique_ptr<DialogProzess> prozess_;
};

}  // namespace ovrel
