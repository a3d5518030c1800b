// Pairing a clip with the sound file whose recorded span overlaps it most,
// from start times, durations and days alone (no file is opened). Pure.
#pragma once

#include <optional>
#include <vector>

#include "tonsync/treffer.h"

namespace ovrel {

// The sound file (of those with a start that can meet the clip, see
// kann_treffen) that overlaps the clip by at least min(half its duration,
// 1 s) and most. Times are times of day: a span that runs past midnight
// meets the clips after it, the clip being placed a day later (or earlier)
// on the sound file's clock. A placement the days agree with (the clip's day
// is the sound file's day plus the day it was placed on; either day unknown
// agrees) goes before one they don't, whatever the overlaps; then the larger
// overlap wins, and among equal ones the later file in the list. None for a
// clip without a start or of duration 0 (or less): such a clip can't be
// placed by time.
std::optional<SyncTreffer> timecode_abgleich(const std::vector<DateiProbe>& toene, const DateiProbe& clip);

// Whether the days agree with a timecode match's placement. One they don't
// agree with may be a camera clock a day off, or a clip of the next day at
// the same time of day whose own sound hasn't come yet: the run takes it only
// when the clip's sound confirms it.
bool tage_stimmen(const SyncTreffer& treffer);

}  // namespace ovrel
