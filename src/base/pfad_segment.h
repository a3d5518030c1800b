// One segment of a URL path, percent-encoded: a web service's ids in its
// request paths, a picture's relative address in the card-log page. Pure and
// thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace ovrel {

// Appends `segment` to `aus` with every byte but the letters, digits and
// -._~ written as %XX (upper-case hex), so a '/', '?', '#' or '%' in it can
// never reach beyond its own segment.
void pfad_segment_anhaengen(std::string& aus, std::string_view segment);

// The same as a text of its own.
std::string pfad_segment(std::string_view segment);

}  // namespace ovrel
