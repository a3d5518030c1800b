// What sound sync needs to know of each camera clip and sound file: when the
// recording started, on which day, how long it runs, its rate and channels.
// One ExifTool run serves a whole list; then WAVE headers (bext) of sound
// files and QuickTime timecode tracks of clips fill in what ExifTool lacks.
//
// Runs on the calling thread, blocking while ExifTool runs; shares nothing.
// Nothing fails as a whole: what can't be read is missing from the record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "detect/werkzeuge.h"
#include "platform/dateien.h"

namespace ovrel {

struct DateiProbe {
  std::optional<double> start;       // seconds as timecode or time reference count them
  std::filesystem::path pfad;        // as passed in
  std::optional<std::string> tag;    // recording day, YYYY-MM-DD
  double dauer = 0;                  // seconds
  double bildrate = 0;               // 0 for sound files
  std::uint32_t kanaele = 0;
  std::uint32_t abtastrate = 0;
};

// The picture files (mov mp4 mxf r3d crm braw) below `ordner`, hidden and
// system entries skipped, sorted component by component. Empty when the
// folder can't be read.
std::vector<std::filesystem::path> bild_dateien_sortiert(const std::filesystem::path& ordner, Dateisystem& fs);

// One record per path, in the order given. An empty list starts nothing.
std::vector<DateiProbe> dateien_proben(const std::vector<std::filesystem::path>& pfade, Dateisystem& fs);
// The same, or none when ExifTool passed its time limit: the records would
// lack what only it tells, though the files may read well given the time.
std::optional<std::vector<DateiProbe>> dateien_proben_rechtzeitig(const std::vector<std::filesystem::path>& pfade,
                                                                  Dateisystem& fs);

// The records with what they lack from ExifTool: none at all when it
// passed its time limit or hung on the card before (`werkzeuge`, which a
// run past its limit marks); else every path's record, and why ExifTool
// gave no answer (`ohne`), or which files its answer left out.
struct ProbenAntwort {
  std::optional<std::vector<DateiProbe>> proben;
  std::optional<ExifOhneAntwort> ohne;
  std::vector<bool> ausgelassen;  // per path, when ExifTool answered
};
ProbenAntwort dateien_proben_antwort(const std::vector<std::filesystem::path>& pfade, Dateisystem& fs,
                                     Werkzeugsperre* werkzeuge = nullptr);

// The record of one file from its ExifTool object (null when there is none),
// completed from the file itself.
DateiProbe datei_probe(const std::filesystem::path& pfad, const nlohmann::json& exif, Dateisystem& fs);

// The recording day of an ExifTool date ("2024:05:17 10:11:12" gives
// 2024-05-17): DateTimeOriginal, else CreateDate, else MediaCreateDate;
// none for a year 0000 or a text that isn't a date.
std::optional<std::string> tag_aus_exif(const nlohmann::json& exif);

}  // namespace ovrel
