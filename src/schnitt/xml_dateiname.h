// The file name of an editing XML: "{production} – {name}{zusatz}.xml",
// each part as `xml_namensteil` gives it. A long production or name is
// shortened (the longer first, on a character boundary) so that the whole
// name stays within 255 bytes, neither part vanishing while the other is
// long; `zusatz` (" Card 01") is never cut. Pure and
// thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace ovrel {

std::string xml_dateiname(std::string_view production, std::string_view name, std::string_view zusatz);

}  // namespace ovrel
