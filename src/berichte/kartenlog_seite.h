// The card log of one production as one self-contained HTML document: styles
// inline, the wordmark as inline SVG, the customer's logo and the clip
// thumbnails as data URLs, ready to print on A4 landscape or hand over.
//
// Every text from the user, the log or a camera is escaped; a picture that
// can't be read is left out. Thread-safe; reads the picture files only.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "berichte/bericht_daten.h"

namespace ovrel {

// The page of `daten`, with thumbnails from `vorschau_ordner` and the creation
// line written from `jetzt` in the machine's time zone.
std::string kartenlog_seite(const BerichtDaten& daten, const std::filesystem::path& vorschau_ordner,
                            std::chrono::system_clock::time_point jetzt);

}  // namespace ovrel
