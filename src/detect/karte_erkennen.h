// Telling a camera or audio-recorder card from a data drive, without asking
// the user and without reading much of a large disk: a fixed sequence of
// cheap tests, from the folder layout cameras write, through clip names and
// extensions, to the headers of a few sound files.
//
// Stateless and read-only; several threads may examine one volume at once.
// Each walk is bounded by depth and by the entries it examines, so a full
// data drive costs no more than the bounds (kartenbefunde.h keeps the answer).
// Nothing fails: whatever can't be read counts as not found. Every file access
// goes through the given `Dateisystem`.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "detect/wave.h"
#include "platform/dateien.h"

namespace ovrel {

// Visits the entries below `ordner` depth-first, a folder before its contents
// (each folder's entries in byte order of their names when `sortiert`), at
// depth `tiefe` down to `max_tiefe`; hidden and system entries are skipped
// with what lies below them, links are not followed, unreadable entries are
// passed over. Entries for which `auslassen` answers true are skipped with
// what lies below them too. Stops and answers true as soon as `besuch`
// answers true. `art` is what the entry is itself (links not followed).
using Besuch = std::function<bool(const std::filesystem::path&, std::filesystem::file_type art, int tiefe)>;
bool karte_durchlaufen(Dateisystem& fs, const std::filesystem::path& ordner, int tiefe, int max_tiefe, bool sortiert,
                       const Besuch& besuch,
                       const std::function<bool(const std::filesystem::path&)>& auslassen = {});

// True when the volume root or folder `pfad` is a camera or recorder card.
bool karte_erkennen(const std::filesystem::path& pfad, Dateisystem& fs);

// True when `pfad` holds a folder DCIM, PRIVATE, CONTENTS, XDROOT or M4ROOT
// (names compared without regard to ASCII case; links followed).
bool hat_kamera_ordner(const std::filesystem::path& pfad, Dateisystem& fs);

// True when the extension of the last component is one of the 15 clip
// extensions (mp4, mov, mxf, …, braw, cine).
bool ist_clip_datei(const std::filesystem::path& name);

// The camera identifier of an ARRI-style clip name (A001C003_220101_R1AB.mxf
// gives R1AB), upper case; none for any other name.
std::optional<std::string> clipname_kamera_id(const std::filesystem::path& pfad);

// The first of at most five sound files (wav, bwf, rf64; up to depth 4, in
// name order, among the first 2000 entries of that walk) whose header has a
// bext chunk or a non-empty iXML chunk.
std::optional<std::pair<std::filesystem::path, WaveInfo>> tonkarte_finden(const std::filesystem::path& pfad,
                                                                          Dateisystem& fs);

// The extension of a file or folder name: the text after the last '.', ASCII
// lower case. None for ".", "..", a name whose only '.' is its first
// character, a name without '.', and one whose extension is not valid UTF-8.
std::optional<std::string> erweiterung(std::string_view name);

}  // namespace ovrel
