/*
 * Parses timecode text into seconds by splitting it at ':' or ';' and reading each part as a
 * decimal number. It also formats a start frame as an xmeml timecode element, with hours, minutes,
 * seconds and frames derived from the rate's timebase.
 */
#include "schnitt/timecode.h"

#include <vector>

#include <fmt/format.h>

#include "base/dezimalzahl.h"
#include "base/utf8.h"
#include "schnitt/bildrate.h"

namespace ovrel {

std::optional<double> timecode_sekunden(std::string_view text, double rate) {
  text = leerraum_trimmen(text);
  std::vector<double> teile;
  std::size_t anfang = 0;
  for (;;) {
    std::size_t ende = text.find_first_of(":;", anfang);
    // With npos as the length, substr takes the rest of the text, so the last part needs no
    // separator after it.
    auto zahl = dezimalzahl(text.substr(anfang, ende == std::string_view::npos ? ende : ende - anfang));
    if (!zahl) return std::nullopt;
    teile.push_back(*zahl);
    if (ende == std::string_view::npos) break;
    anfang = ende + 1;
  }
  if (teile.size() != 3 && teile.size() != 4) return std::nullopt;
  double sekunden = teile[0] * 3600 + teile[1] * 60 + teile[2];
  // Example: "00:00:01:12" at rate 25 gives 1 + 12/25 = 1.48 seconds; at rate 0 the 12 frames add
  // nothing.
  if (teile.size() == 4 && rate > 0) sekunden += teile[3] / static_cast<double>(ganze_rate(rate));
  return sekunden;
}

std::string timecode_element(std::uint64_t frame, double rate) {
  std::uint64_t b = timebase_fuer(rate);
  // Whole seconds at the timebase: frame 90061 at a timebase of 25 gives s = 3602 and the string
  // 01:00:02:11.
  std::uint64_t s = frame / b;
  return fmt::format("<timecode>{}<string>{:02}:{:02}:{:02}:{:02}</string><frame>{}</frame>"
                     "<displayformat>NDF</displayformat></timecode>",
                     rate_element(rate), (s / 3600) % 24, (s / 60) % 60, s % 60, frame % b, frame);
}

}  // namespace ovrel
