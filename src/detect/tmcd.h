// The start time of a QuickTime or MP4 file's timecode track.
//
// Reads only the file (box headers, the track's sample description and the
// first timecode sample). Thread-safe: every call opens its own stream.
#pragma once

#include <filesystem>
#include <optional>

namespace ovrel {

// The frame counter of the first "tmcd" track's first sample divided by the
// track's frames per second (0 counts as 1), in seconds; none when the file
// has no such track or can't be read.
std::optional<double> tmcd_lesen(const std::filesystem::path& pfad);

}  // namespace ovrel
