#include "base/anzahl_text.h"

namespace ovrel {

std::string anzahl_text(std::uint64_t n, std::string_view wort, std::string_view mehrzahl) {
  std::string aus = std::to_string(n) + ' ';
  if (n == 1) aus += wort;
  else if (mehrzahl.empty()) (aus += wort) += 's';
  else aus += mehrzahl;
  return aus;
}

}  // namespace ovrel
