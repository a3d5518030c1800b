// The folder that receives a production's editing XML files: the user's
// videos folder, "ovrel", then the production's name as a folder.
// Thread-safe; creates nothing.
#pragma once

#include <filesystem>
#include <string_view>

namespace ovrel {

// `schnitt_ordner_unter` of the user's videos folder.
std::filesystem::path schnitt_ordner(std::string_view production);

// `videos`/ovrel/{production}: the name trimmed and cleaned as a folder
// name (never a separator, "." or ".."), "ovrel" when nothing is left.
std::filesystem::path schnitt_ordner_unter(const std::filesystem::path& videos, std::string_view production);

}  // namespace ovrel
