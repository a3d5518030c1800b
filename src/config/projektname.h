// Whether a production name can be the one folder it becomes on every drive.
// Pure; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovrel {

// None when `name` (already trimmed) can be a folder name; else the user's
// text: "Please name the project" (empty), "Please use a name without / or :",
// "Please use a name without control characters", or
// "“{}” can't be a folder name – please choose another name" for "." and "..".
std::optional<std::string> projektname_pruefen(std::string_view name);

}  // namespace ovrel
