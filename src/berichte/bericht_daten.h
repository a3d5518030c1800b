// What a report of the current production needs, copied out of the shared
// state once, so the page and the exports are built without any lock held.
// Plain value; the functions are pure and thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/projekt.h"
#include "log/entry.h"

namespace ovrel {

struct BerichtDaten {
  std::string production;
  Benennung benennung = Benennung::Operator;
  std::vector<Entry> entries;           // the production's entries in log order
  std::filesystem::path kunden_logo;    // empty: no customer logo
  std::string notiz;
};

// The heading of the first column: "Operator" or "Camera".
std::string_view erste_spalte(Benennung benennung);

// The sum of the entry's clip durations in seconds.
double clips_dauer(const Entry& e);

}  // namespace ovrel
