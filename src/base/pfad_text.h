// How a path appears in any text the user sees or a JSON event carries: its
// bytes with ill-formed UTF-8 replaced by U+FFFD, so a name from a card that is
// not valid UTF-8 can never break a message or an event. And the one form of
// a file error: "{path}: {error}". Pure and thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace ovrel {

// The path's text, every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string pfad_text(const std::filesystem::path& pfad);

// "{path}: {error}", the path as `pfad_text` gives it.
std::string pfad_fehler(const std::filesystem::path& pfad, std::string_view fehler);
// "{path}: {system message}".
std::string pfad_fehler(const std::filesystem::path& pfad, std::error_code fehler);

}  // namespace ovrel
