/*
 * Converts between system_clock time points and local calendar time using localtime_r and mktime.
 */
#include "platform/ortszeit.h"

#include <time.h>

namespace ovrel {

std::tm ortszeit(std::chrono::system_clock::time_point zeit) {
  std::time_t t = std::chrono::system_clock::to_time_t(zeit);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::optional<std::chrono::system_clock::time_point> ortszeit_instant(std::tm tm) {
  // -1 lets mktime work out whether daylight saving applies at that local time.
  tm.tm_isdst = -1;
  const std::time_t t = mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::chrono::system_clock::from_time_t(t);
}

}  // namespace ovrel
