/*
 * Turns instants into local-time text through ortszeit and strftime, and reads the fixed
 * "YYYY-MM-DD HH:MM:SS" form back into an instant through ortszeit_instant. UTC text is built from
 * calendar arithmetic alone, with no time zone.
 */
#include "log/jetzt_text.h"

#include <ctime>

#include <fmt/format.h>

#include "platform/ortszeit.h"

namespace ovrel {

std::string zeit_text(std::chrono::system_clock::time_point zeit, const char* muster) {
  std::tm t = ortszeit(zeit);
  char text[64];
  // strftime returns 0 when the result would not fit in 64 bytes, so such a pattern yields an
  // empty string, never a cut one.
  std::size_t n = std::strftime(text, sizeof text, muster, &t);
  return std::string(text, n);
}

std::string zeit_text(std::chrono::system_clock::time_point zeit) { return zeit_text(zeit, "%Y-%m-%d %H:%M:%S"); }

std::optional<std::chrono::system_clock::time_point> zeit_lesen(std::string_view text) {
  // "YYYY-MM-DD HH:MM:SS", digits where digits belong.
  if (text.size() != 19) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool trenner = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
    const char erwartet = i == 10 ? ' ' : (i == 13 || i == 16 ? ':' : '-');
    if (trenner ? text[i] != erwartet : (text[i] < '0' || text[i] > '9')) return std::nullopt;
  }
  auto zahl = [&](std::size_t ab, std::size_t n) {
    int z = 0;
    for (std::size_t i = ab; i < ab + n; ++i) z = z * 10 + (text[i] - '0');
    return z;
  };
  std::tm tm{};
  tm.tm_year = zahl(0, 4) - 1900;
  tm.tm_mon = zahl(5, 2) - 1;
  tm.tm_mday = zahl(8, 2);
  tm.tm_hour = zahl(11, 2);
  tm.tm_min = zahl(14, 2);
  tm.tm_sec = zahl(17, 2);
  // Only the ranges are checked, not the month's length, so "2025-02-31 10:00:00" passes here;
  // seconds up to 60 admit a leap second.
  if (tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60)
    return std::nullopt;
  return ortszeit_instant(tm);
}

std::string utc_text(std::chrono::system_clock::time_point zeit) {
  using namespace std::chrono;
  // floor rounds toward the past, so an instant before 1970 still gets its day and a time of day
  // from 0:00:00 to 23:59:59.
  auto sekunden = floor<seconds>(zeit);
  auto tag = floor<days>(sekunden);
  year_month_day datum(tag);
  hh_mm_ss uhrzeit(sekunden - tag);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(datum.year()),
                     static_cast<unsigned>(datum.month()), static_cast<unsigned>(datum.day()),
                     uhrzeit.hours().count(), uhrzeit.minutes().count(), uhrzeit.seconds().count());
}

}  // namespace ovrel
