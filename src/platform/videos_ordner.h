// The user's videos folder, where editing XML files go. Thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ovrel {

// The folder the desktop names for videos (xdg-user-dir VIDEOS), else
// "Videos" in the home folder, else "Videos" in the temporary folder.
std::filesystem::path videos_ordner();

// The rule on given values: `xdg` is what xdg-user-dir printed (none when it
// can't run). A relative answer, or the home folder itself (the desktop's
// way of saying "not set"), counts as none.
std::filesystem::path videos_ordner_aus(const std::optional<std::string>& xdg, const std::optional<std::string>& home);

}  // namespace ovrel
