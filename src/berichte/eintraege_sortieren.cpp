/*
 * Takes the address of each entry in log order, then stable-sorts those pointers by operator text
 * and card number, leaving the vector itself untouched.
 */
#include "berichte/eintraege_sortieren.h"

#include <algorithm>

namespace ovrel {

std::vector<const Entry*> eintraege_sortieren(const std::vector<Entry>& entries) {
  std::vector<const Entry*> reihe;
  reihe.reserve(entries.size());
  for (const Entry& e : entries) reihe.push_back(&e);
  std::stable_sort(reihe.begin(), reihe.end(), [](const Entry* a, const Entry* b) {
    if (int v = a->kameramann.compare(b->kameramann); v != 0) return v < 0;
    return a->card_no < b->card_no;
  });
  return reihe;
}

}  // namespace ovrel
