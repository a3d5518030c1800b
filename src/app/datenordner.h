// The application data folder: $XDG_DATA_HOME (default ~/.local/share) joined
// with "de.halvenstrom.ovrel"; the setup creates it owner-only (0700). The environment is read
// only by datenordner_aus_umgebung; everything else takes the folder as a value.
// Stateless; safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace ovrel {

inline constexpr const char* app_kennung = "de.halvenstrom.ovrel";

// The folder for the given values of XDG_DATA_HOME and HOME. An unset, empty
// or relative XDG_DATA_HOME is ignored; without a usable HOME, or with a value
// that is not valid UTF-8, a one-line error.
std::expected<std::filesystem::path, std::string> datenordner_pfad(const std::optional<std::string>& xdg_data_home,
                                                                  const std::optional<std::string>& home);

// Reads XDG_DATA_HOME and HOME and gives datenordner_pfad of them; the setup
// (einrichten) creates the folder.
std::expected<std::filesystem::path, std::string> datenordner_aus_umgebung();

}  // namespace ovrel
