// Pairing a clip with the sound file whose recorded span overlaps it most,
// from start times, durations and days alone (no file is opened). Pure.
#pragma once

#include <optional>
#include <vector>

#include "tonsync/treffer.h"

namespace ovrel {

// The sound file (of those on the clip's day, with a start) that overlaps
// the clip by at least min(half its duration, 1 s) and most; among equal
// overlaps the later in the list. None for a clip without a start or of
// duration 0 (or less): such a clip can't be placed by time.
std::optional<SyncTreffer> timecode_abgleich(const std::vector<DateiProbe>& toene, const DateiProbe& clip);

}  // namespace ovrel
