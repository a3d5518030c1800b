// The clip list of a copied card: one record per clip, sound file or folded
// frame sequence, with duration, picture size, frame rate, codec, start
// timecode and a small JPEG thumbnail per video clip. A file with a video
// clip's name that ExifTool reads as sound alone (a damaged or mislabelled
// file) gets no thumbnail: ffmpeg is not started for it.
//
// What a `ClipVorlauf` read while the card was copied is taken as it is;
// the other items are split into batches of consecutive items, one ExifTool
// process each, about one per core and at most `exiftool_stapel_hoechstens`
// items each (werkzeuge.h), one per core at a time; each batch's answers
// are put back in item order, and a batch whose ExifTool fails leaves only
// its own items without metadata. Then a pool of as many threads reads the sound headers
// and timecode tracks and runs ffmpeg for the thumbnails, one process per
// thread at a time. The list is the same whatever the number of processes.
// Every ExifTool and ffmpeg run has a time and an output limit (werkzeuge.h);
// one that passes either is ended and its items keep no value from it. A
// tool that runs past its time limit once (here or while the card was
// copied) is not started again for the card: the items left keep no value
// from it either, and the end's stand says how many went without. A
// value out of the range a clip can have (a duration of more than a week, a
// picture wider than 100,000 pixels, a codec text longer than 64 bytes …)
// is kept as no value.
// Shares no state: two cards may be read at the same time into different
// thumbnail folders.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "detect/werkzeuge.h"
#include "log/clip.h"
#include "platform/dateien.h"
#include "platform/prozess.h"

namespace ovrel {

// How far a reading has come: first ExifTool's answers, then the thumbnails.
class ClipVorlauf;

struct ClipsStand {
  std::size_t gelesen = 0;            // items whose metadata ExifTool has given (or failed to)
  std::size_t posten = 0;             // all items
  std::size_t vorschauen = 0;         // thumbnails tried so far
  std::size_t vorschauen_gesamt = 0;  // video clips to make one for; 0 until all metadata is read
  // Items ExifTool gave no answer for, or one of which nothing could be
  // taken (values beyond any clip's); set once all metadata is read.
  std::size_t ohne_metadaten = 0;
  // Why they have none: ExifTool hung on the card, isn't there, couldn't be
  // started or gave no readable answer (the worst of its runs, in that
  // order; an answer of nothing but such values is not readable); none when
  // its answers only left them out.
  std::optional<ExifOhneAntwort> metadaten_grund;
  // Video clips left without a thumbnail because ffmpeg ran past its time
  // limit on this card, so far.
  std::size_t ohne_vorschau = 0;
};

struct ClipsOptionen {
  // Processes at once, ExifTool batches and ffmpeg runs alike; 0: one per core.
  std::size_t prozesse = 0;
  // The ExifTool command; none: `exiftool_pfad()`.
  std::optional<ProzessBefehl> exiftool;
  // The reading ahead of this card folder during its copy, if any: finished
  // here, its answers taken for the items it read.
  ClipVorlauf* vorlauf = nullptr;
  // The time each tool run may take besides its share per file (werkzeuge.h).
  std::chrono::milliseconds grundzeit = werkzeug_grundzeit;
  // The card's record of the tools that hung on it, when there is no
  // `vorlauf` (which has it then); none: the reading's own.
  Werkzeugsperre* werkzeuge = nullptr;
  // Called at the start, as ExifTool's answers come in, when the metadata is
  // all read and after each thumbnail: one call at a time, from any of the
  // reading threads. An exception it throws is dropped.
  std::function<void(const ClipsStand&)> melden;
};

// The thumbnail folder of a card: "Vorschau/{fingerprint}" in the data folder.
std::filesystem::path vorschau_ordner(const std::filesystem::path& datenordner, const std::string& fingerprint);

// The clips below `kartenordner` in path order, with names relative to it;
// thumbnails "{position:04}.jpg" go into `vorschau`, which is created
// only when there is at least one clip. Never fails: whatever can't be read
// keeps its default value.
std::vector<Clip> clips_lesen(const std::filesystem::path& kartenordner, const std::filesystem::path& vorschau,
                              Dateisystem& fs, const ClipsOptionen& optionen = {});

}  // namespace ovrel
