// The synced XML: an xmeml (version 4) file with one sequence per clip and
// its sound (camera picture, the two camera channels and every channel of
// the sound file, lined up at a frame boundary) and one sequence of all
// pairs end to end. Runs on the calling thread; nothing shared.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dateien.h"
#include "tonsync/treffer.h"
#include "tonsync/video_probe.h"

namespace ovrel {

// The document for the matches (sorted by clip path); a match whose clip has
// no record in `videos`, or whose sound covers no whole frame of the clip,
// gets no sequence.
std::string sync_xml_text(std::string_view production, std::string_view sync_name,
                          const std::vector<SyncTreffer>& treffer, const std::vector<VideoProbe>& videos);

// A written synced XML: its path and the clips ExifTool read for it (the
// clips it carries, and those whose sound covers no whole frame of them).
struct SyncXml {
  std::filesystem::path pfad;
  std::vector<std::filesystem::path> gelesen;
};

// Why no synced XML was written: "no readable clips" when ExifTool read none,
// the path and system error, or (`zu_spaet`) ExifTool passed its time limit,
// when the clips may read well given the time.
struct SyncXmlFehler {
  std::string text;
  bool zu_spaet = false;
};

// Probes the matched clips with one ExifTool run and writes
// "{production} – {sync name}.xml" into `ausgabe_ordner` (creating it),
// replacing an earlier one of that name.
std::expected<SyncXml, SyncXmlFehler> sync_xml_schreiben(std::string_view production, std::string_view sync_name,
                                                         const std::vector<SyncTreffer>& treffer,
                                                         const std::filesystem::path& ausgabe_ordner,
                                                         Dateisystem& ablage);

}  // namespace ovrel
