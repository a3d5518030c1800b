// A clip paired with a sound file, as both matching passes give it, and the
// rule both passes apply to recording days. Plain values; pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tonsync/datei_probe.h"

namespace ovrel {

enum class Abgleichart { timecode, waveform };

struct SyncTreffer {
  DateiProbe clip;
  DateiProbe ton;
  double versatz = 0;  // seconds from the clip's first frame to the sound's start
  double mass = 0;     // overlap in seconds (timecode) or correlation r (waveform)
  Abgleichart art = Abgleichart::timecode;
};

// "timecode" or "waveform".
std::string_view art_wort(Abgleichart art);

// Days since 1970-01-01 of a day key ("2024-05-17"); none for a missing key
// or one that isn't a date.
std::optional<std::int64_t> tag_nummer(const std::optional<std::string>& tag);

// The days a sound file's recording touches: from the day its start falls on
// to the day its end falls on, counted from its own day (a start past 24 h
// falls on a later day). Without a start the recording may begin at any time
// of its day. None when its day is unknown.
struct Tagesspanne {
  std::int64_t von = 0, bis = 0;
};
std::optional<Tagesspanne> tagesspanne(const DateiProbe& ton);

// Whether a clip and a sound file can have been recorded together: the
// sound file's span touches the clip's day or a day beside it (a camera or
// recorder clock a day off, a camera in UTC, a recording past midnight).
// True when either day is unknown.
bool kann_treffen(const DateiProbe& clip, const DateiProbe& ton);

}  // namespace ovrel
