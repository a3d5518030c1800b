// The editing XML of one card: an xmeml (version 4) file that Premiere Pro
// and DaVinci Resolve import as bins production › name › card with every
// picture clip, and one sequence of all clips end to end. Runs on the
// calling thread; two cards may write into one folder at the same time.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "log/clip.h"
#include "platform/dateien.h"

namespace ovrel {

struct SchnittXml {
  std::filesystem::path pfad;
  std::size_t clips = 0;
};

// A clip that goes into the XML: a duration above 0 and not a sound file.
bool ist_lesbarer_clip(const Clip& clip);

// The document for the readable ones of `clips` (at least one), whose files
// lie below `kartenordner`.
std::string schnitt_xml_text(std::string_view production, std::string_view name, std::uint32_t card_no,
                             const std::filesystem::path& kartenordner, const std::vector<Clip>& clips);

// Writes "{production} – {name} Card {nn}.xml" into `ausgabe_ordner`
// (creating it), replacing an earlier one of that name. Fails with "no readable clips on
// this card" before touching the disk, or with the path and system error.
std::expected<SchnittXml, std::string> schnitt_xml_schreiben(std::string_view production, std::string_view name,
                                                             std::uint32_t card_no,
                                                             const std::filesystem::path& kartenordner,
                                                             const std::vector<Clip>& clips,
                                                             const std::filesystem::path& ausgabe_ordner,
                                                             Dateisystem& ablage);

}  // namespace ovrel
