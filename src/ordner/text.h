// Trimming the edges of a rendered folder level. Plain white-space trimming
// and UTF-8 checks are in config/utf8.h. Pure and thread-safe.
#pragma once

#include <string_view>

namespace ovrel {

enum class Rand { beide, anfang, ende };

// `text` without Unicode white space and without "_", "-" and "." at the
// chosen end or ends.
std::string_view ebenenrand_trimmen(std::string_view text, Rand rand = Rand::beide);

}  // namespace ovrel
