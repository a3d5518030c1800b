// Putting a finished editing XML into its folder: the whole text goes into a
// temporary file in the same folder first, which is then renamed over its
// name, so an editor sees the earlier file or the new one, never half a file.
// An earlier XML of the same name is ovrel's own output and is replaced.
// Safe from any thread; of two writers of one name the later rename wins.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dateien.h"

namespace ovrel {

// One part of an XML file's name (production, name, card label) as it may
// stand in a file name: trimmed, separators and characters file systems
// refuse replaced by '-'.
std::string xml_namensteil(std::string_view text);

// Creates `ordner` with its parents and writes `inhalt` as `ordner`/`dateiname`,
// replacing a file of that name. Fails with "{path}: {system error}" (a
// folder of that name stays), or when `dateiname` isn't a single name inside
// `ordner`.
std::expected<std::filesystem::path, std::string> xml_ablegen(Dateisystem& ablage, const std::filesystem::path& ordner,
                                                              std::string_view dateiname, std::string_view inhalt);

}  // namespace ovrel
