// The application data folder: $XDG_DATA_HOME (default ~/.local/share) joined
// with "de.halvenstrom.ovrel", created owner-only. The environment is read
// only by datenordner_aus_umgebung; everything else takes the folder as a value.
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

// Creates the folder (parents as needed) with mode 0700 when it is missing.
std::expected<void, std::string> datenordner_anlegen(const std::filesystem::path& ordner);

// Reads XDG_DATA_HOME and HOME, then datenordner_pfad and datenordner_anlegen.
std::expected<std::filesystem::path, std::string> datenordner_aus_umgebung();

}  // namespace ovrel
