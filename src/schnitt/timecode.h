// Timecode texts: reading "hh:mm:ss:ff" (or ';' before the frames) into
// seconds, and writing the xmeml timecode element of a start frame.
// Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovrel {

// Seconds of "h:m:s" or "h:m:s:f" (':' or ';' anywhere as separator, white
// space around the text trimmed; the frames count 1/round(rate) each when the
// rate is above 0, else nothing). Parts may exceed their usual ranges. None
// for another number of parts or a part that is no number.
std::optional<double> timecode_sekunden(std::string_view text, double rate);

// The <timecode> element of `frame` at the rate's timebase: the string wraps
// hours at 24 and is always written NDF.
std::string timecode_element(std::uint64_t frame, double rate);

}  // namespace ovrel
