/*
 * Groups digits for display and picks singular or plural by the count.
 */
#include "base/anzahl_text.h"

namespace ovrel {

std::string zahl_gruppiert(std::uint64_t n) {
  const std::string ziffern = std::to_string(n);
  std::string text;
  for (std::size_t i = 0; i < ziffern.size(); ++i) {
    // For "12345" (five digits), the comma comes at i=2, where three digits remain: "12,345".
    if (i > 0 && (ziffern.size() - i) % 3 == 0) text += ',';
    text += ziffern[i];
  }
  return text;
}

std::string anzahl_text(std::uint64_t n, std::string_view wort, std::string_view mehrzahl) {
  std::string aus = zahl_gruppiert(n) + ' ';
  if (n == 1) aus += wort;
  else if (mehrzahl.empty()) (aus += wort) += 's';
  else aus += mehrzahl;
  return aus;
}

}  // namespace ovrel
