// Frame rates as the xmeml interchange format writes them: the timebase, the
// NTSC flag, the exact frame duration, and the rounding of seconds to frames.
// Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace ovrel {

// Rounds to the nearest whole number, halves away from zero, and saturates
// to 0 … 2^64-1 (negative values and NaN give 0).
std::uint64_t frames_runden(double wert);

// The nominal whole rate: round(rate), at least 1.
std::uint64_t ganze_rate(double rate);

// 24, 30, 48, 60 or 120 for the NTSC rates (within 0.01 of 23.976 … 119.88),
// else `ganze_rate`; a rate of 0 or less (or NaN) counts as 25.
std::uint64_t timebase_fuer(double rate);

// "<rate><timebase>{}</timebase><ntsc>{}</ntsc></rate>" with the same rule.
std::string rate_element(double rate);

// The frame duration in seconds as (numerator, denominator): 1001/24000 …
// 1001/120000 for the NTSC rates, else 1/`ganze_rate` (1/1 for 0 or less).
std::pair<std::uint64_t, std::uint64_t> zeitbasis(double rate);

}  // namespace ovrel
