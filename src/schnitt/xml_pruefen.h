// The last check of an editing XML before it is put in its folder: a text
// that isn't well-formed XML is never written, so no notice counts clips
// into a file an editor would reject. Pure and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovrel {

// Nothing when `text` is well-formed XML; else "not well-formed XML ({reason})".
std::optional<std::string> xml_fehler(std::string_view text);

}  // namespace ovrel
