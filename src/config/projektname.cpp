/*
 * Checks a proposed project name against the rules for a single folder name and returns the first
 * rule it breaks as user-facing text.
 */
#include "config/projektname.h"

#include <algorithm>

#include <fmt/format.h>

namespace ovrel {

std::optional<std::string> projektname_pruefen(std::string_view name) {
  if (name.empty()) return "Please name the project";
  if (name.find_first_of("/:") != std::string_view::npos) return "Please use a name without / or :";
  // The unsigned cast keeps UTF-8 bytes of 0x80 and above from counting as control characters.
  auto steuerzeichen = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
  if (std::ranges::any_of(name, steuerzeichen)) return "Please use a name without control characters";
  if (name == "." || name == "..")
    return fmt::format("\u201c{}\u201d can't be a folder name \u2013 please choose another name", name);
  return std::nullopt;
}

}  // namespace ovrel
