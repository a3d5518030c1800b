// Writing a new document into a card folder without ever touching a file
// that is already there (a copied card file may carry the same name).
// Thread-safe; two writers of one path cannot both succeed.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dateien.h"

namespace ovrel {

// Creates `pfad` only when nothing of that name exists, writes `inhalt`
// whole and flushes it to the medium. An existing entry fails with "a file
// named {name} already exists" and is left alone; any other failure gives the
// system's text and removes the incomplete file this call created. The
// caller says what it wrote where.
std::expected<void, std::string> exklusiv_schreiben(Dateisystem& ablage, const std::filesystem::path& pfad,
                                                    std::string_view inhalt);

}  // namespace ovrel
