// Putting a finished editing XML into its folder: the whole text goes into a
// temporary file first, which is then renamed to its name only if nothing of
// that name exists, so an editor never sees half a file and no earlier file
// is replaced. Safe from any thread; two writers of one name can't both win.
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

// Creates `ordner` with its parents and writes `inhalt` as `ordner`/`dateiname`.
// Fails with "{path}: {system error}", with "{path}: a file of this name
// already exists", or when `dateiname` isn't a single name inside `ordner`.
std::expected<std::filesystem::path, std::string> xml_ablegen(Dateisystem& ablage, const std::filesystem::path& ordner,
                                                              std::string_view dateiname, std::string_view inhalt);

}  // namespace ovrel
