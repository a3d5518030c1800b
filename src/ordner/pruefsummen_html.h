// The added checksums of one file as the HTML pages show them under its
// XXH3 value. Pure and thread-safe.
#pragma once

#include <string>
#include <vector>

#include "offload/dateieintrag.h"

namespace ovrel {

// For each digest "<br><span class=s>{display name} {value}</span>", joined
// without separator.
std::string pruefsummen_html(const std::vector<Pruefwert>& pruefwerte);

}  // namespace ovrel
