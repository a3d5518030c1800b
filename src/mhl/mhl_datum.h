// Date texts of the ASC MHL files: RFC 3339 inside them, a compact UTC form
// in generation file names. Pure functions, thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "offload/dateieintrag.h"

namespace ovrel {

// RFC 3339 in UTC with whole seconds (the fraction dropped) and the offset
// "+00:00", e.g. "2025-03-14T09:15:02+00:00".
std::string mhl_datum(UtcZeit zeit);

// The UTC time as "%Y-%m-%d_%H%M%S", e.g. "2025-03-14_091502".
std::string mhl_namenszeit(UtcZeit zeit);

// An RFC 3339 date and time with any offset ("Z" or "±HH:MM") as a UTC
// instant, a fraction of a second kept to the nanosecond; nothing when the
// text isn't one.
std::optional<UtcZeit> mhl_datum_lesen(std::string_view text);

}  // namespace ovrel
