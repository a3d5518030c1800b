// The clip list of a copied card: one record per clip, sound file or folded
// frame sequence, with duration, picture size, frame rate, codec, start
// timecode and a small JPEG thumbnail per video clip.
//
// Runs ExifTool once for the whole card and ffmpeg once per video clip, one
// after another, on the calling thread. Shares no state: two cards may be
// read at the same time into different thumbnail folders.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "log/clip.h"
#include "platform/dateien.h"

namespace ovrel {

// The thumbnail folder of a card: "Vorschau/{fingerprint}" in the data folder.
std::filesystem::path vorschau_ordner(const std::filesystem::path& datenordner, const std::string& fingerprint);

// The clips below `kartenordner` in path order, with names relative to it;
// thumbnails "{position:04}.jpg" go into `vorschau`, which is created
// only when there is at least one clip. Never fails: whatever can't be read
// keeps its default value.
std::vector<Clip> clips_lesen(const std::filesystem::path& kartenordner, const std::filesystem::path& vorschau,
                              Dateisystem& fs);

}  // namespace ovrel
