/*
 * Formats card numbers and frame rates for reports, and sums the clip durations of an entry.
 */
#include "berichte/bericht_daten.h"

#include <fmt/format.h>

namespace ovrel {

std::string_view erste_spalte(Benennung benennung) {
  return benennung == Benennung::Camera ? "Camera" : "Operator";
}

double clips_dauer(const Entry& e) {
  double summe = 0;
  for (const Clip& c : e.clips) summe += c.dauer;
  return summe;
}

std::string kartennummer_text(std::uint32_t card_no, int breite) {
  if (card_no == 0) return {};
  // Pads with zeros to `breite` digits: card 7 at width 2 gives "07", while a longer number is
  // kept whole, so 123 at width 2 stays "123".
  return fmt::format("{:0{}}", card_no, breite);
}

std::string fps_text(double fps) {
  // Rounds to three decimals first and then strips trailing zeros and the dot: 25 gives "25.000"
  // and then "25", and 29.97 gives "29.970" and then "29.97".
  std::string text = fmt::format("{:.3f}", fps);
  while (text.ends_with('0')) text.pop_back();
  if (text.ends_with('.')) text.pop_back();
  return text;
}

}  // namespace ovrel
