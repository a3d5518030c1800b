#include "base/dezimalzahl.h"

#include <charconv>

namespace ovrel {

std::optional<double> dezimalzahl(std::string_view text) {
  // from_chars takes no '+'; one may stand before a digit, a point or a letter.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('+') || text.starts_with('-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double wert = 0;
  auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
  if (fehler != std::errc{} || ende != text.data() + text.size()) return std::nullopt;
  return wert;
}

}  // namespace ovrel
