// The drives offered as quick picks for the main and backup drives: every
// listed drive that is not a card, with its display name and free space.
// Classifies every drive before it answers, a drive whose mount has not
// changed by its kept answer (kartenbefunde.h); safe from any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "detect/kartenbefunde.h"
#include "platform/dateien.h"
#include "platform/laufwerke.h"

namespace ovrel {

struct Platte {
  std::string pfad;                   // the drive root
  std::string name;                   // display name
  std::optional<std::uint64_t> frei;  // bytes free for the user; none when unreadable
};

// The connected drives that are not cards, in list order. `befunde` keeps
// the answers for the next call and forgets the drives no longer listed.
std::vector<Platte> platten(const Laufwerke& lw, Dateisystem& fs, Kartenbefunde& befunde);

// {"frei": n or null, "name": …, "pfad": …}
nlohmann::ordered_json platte_json(const Platte& p);

// The answer of the page command `platten`: an array of `platte_json`.
nlohmann::ordered_json platten_json(const std::vector<Platte>& liste);

}  // namespace ovrel
