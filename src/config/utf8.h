// UTF-8 checks for texts and paths that come in from outside (the environment,
// the file system), and Unicode white-space trimming for names the user types.
// Pure and thread-safe.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ovrel {

bool utf8_gueltig(std::string_view text);

// `text` with every invalid byte sequence replaced by U+FFFD.
std::string utf8_ersetzt(std::string_view text);

// The path's text when it is valid UTF-8, else "{path}: path contains invalid UTF-8 characters"
// (the path shown with U+FFFD in place of the bad bytes).
std::expected<std::string, std::string> pfad_als_utf8(const std::filesystem::path& pfad);

// `text` without Unicode white space (the White_Space property) at both ends.
std::string_view leerraum_trimmen(std::string_view text);

}  // namespace ovrel
