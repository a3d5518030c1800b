// A clip paired with a sound file, as both matching passes give it, and the
// rule both passes apply to recording days. Plain values; pure functions.
#pragma once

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

// False only when both files know their day and the days differ.
bool gleicher_tag(const DateiProbe& clip, const DateiProbe& ton);

}  // namespace ovrel
