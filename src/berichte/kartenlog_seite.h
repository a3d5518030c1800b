// The card log of one production as one self-contained HTML document: styles
// inline, the wordmark as inline SVG, the customer's logo and the clip
// thumbnails as data URLs, ready to print on A4 landscape or hand over. When
// the thumbnails are too many for a browser to take in one file, they lie
// as files in a folder beside the page instead (kartenlog_clips.h).
//
// Every text from the user, the log or a camera is escaped; a picture that
// can't be read is left out. Thread-safe; reads the picture files only.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "berichte/bericht_daten.h"
#include "berichte/bericht_senke.h"
#include "berichte/kartenlog_clips.h"

namespace ovrel {

// The page of `daten` written to `aus` as it is built, with the creation line
// written from `jetzt` in the machine's time zone.
void kartenlog_schreiben(const BerichtDaten& daten, const Vorschauen& vorschauen,
                         std::chrono::system_clock::time_point jetzt, Senke& aus);
// The whole page as one text, thumbnails embedded from `vorschau_ordner`.
std::string kartenlog_seite(const BerichtDaten& daten, const std::filesystem::path& vorschau_ordner,
                            std::chrono::system_clock::time_point jetzt);

}  // namespace ovrel
