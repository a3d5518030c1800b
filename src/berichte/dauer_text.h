// Durations as the card log shows them: "M:SS", from one hour on "H:MM:SS".
// Pure and thread-safe.
#pragma once

#include <string>

namespace ovrel {

// Rounds to whole seconds (halves away from zero); negative values and NaN
// give 0:00, values beyond the 64-bit range the largest count. Hours are not
// limited to 24.
std::string dauer_text(double sekunden);

}  // namespace ovrel
