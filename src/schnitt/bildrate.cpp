/*
 * Maps a frame rate to xmeml's whole timebase and NTSC flag by matching it against five NTSC rates
 * within 0.01, falling back to the rounded rate.
 */
#include "schnitt/bildrate.h"

#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace ovrel {
namespace {

struct NtscZeile {
  double rate;
  std::uint64_t timebase;
};

constexpr std::array<NtscZeile, 5> ntsc_raten{{{23.976, 24}, {29.97, 30}, {47.952, 48}, {59.94, 60}, {119.88, 120}}};

const NtscZeile* ntsc_zeile(double rate) {
  for (const auto& z : ntsc_raten)
    if (std::abs(rate - z.rate) < 0.01) return &z;
  return nullptr;
}

double mit_ersatz(double rate) { return rate > 0 ? rate : 25.0; }

}  // namespace

std::uint64_t frames_runden(double wert) {
  double r = std::round(wert);
  // Catches zero, negatives and NaN in one test, since every comparison with NaN is false.
  if (!(r > 0)) return 0;
  // This is 2^64 as a double: at or above it the cast would overflow, so the result saturates.
  if (r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

std::uint64_t ganze_rate(double rate) { return std::max<std::uint64_t>(frames_runden(rate), 1); }

std::uint64_t timebase_fuer(double rate) {
  rate = mit_ersatz(rate);
  if (auto* z = ntsc_zeile(rate)) return z->timebase;
  return ganze_rate(rate);
}

std::string rate_element(double rate) {
  rate = mit_ersatz(rate);
  bool ntsc = ntsc_zeile(rate) != nullptr;
  return fmt::format("<rate><timebase>{}</timebase><ntsc>{}</ntsc></rate>", timebase_fuer(rate),
                     ntsc ? "TRUE" : "FALSE");
}

std::pair<std::uint64_t, std::uint64_t> zeitbasis(double rate) {
  // 29.97 matches the 30 row and gives 1001/30000 seconds per frame. Unlike `timebase_fuer`, there
  // is no 25 substitute here: a rate of 0 gives 1/1.
  if (auto* z = ntsc_zeile(rate)) return {1001, z->timebase * 1000};
  return {1, ganze_rate(rate)};
}

}  // namespace ovrel
