/*
 * Rounds a second count to whole seconds, clamped into the unsigned 64-bit range, then formats it
 * as minutes and seconds or, from 3600 on, with hours.
 */
#include "berichte/dauer_text.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace ovrel {
namespace {

std::uint64_t ganze_sekunden(double sekunden) {
  double gerundet = std::round(sekunden);
  // Written as !(x > 0) so that NaN, which fails every comparison, also gives 0.
  if (!(gerundet > 0)) return 0;
  // 2^64 as a double; casting it or anything larger to uint64_t is undefined, so the largest count
  // is returned instead.
  if (gerundet >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(gerundet);
}

}  // namespace

std::string dauer_text(double sekunden) {
  std::uint64_t s = ganze_sekunden(sekunden);
  // For example 3725 s gives 1:02:05, and 125 s gives 2:05 on the line below.
  if (s >= 3600) return fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

}  // namespace ovrel
