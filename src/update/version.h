// Release versions in semantic-version form ("1.2.3", "1.2.3-beta.2+build"),
// compared by semantic-version precedence. Pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrel {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> vorabkennungen;  // the dot-separated parts after "-"; empty for a release
};

// Reads "MAJOR.MINOR.PATCH" with an optional "-pre-release" and "+build"; a
// leading "v" is allowed. Numbers have no leading zeros; the build part is
// checked and then ignored. Anything else gives std::nullopt.
std::optional<Version> version_lesen(std::string_view text);

// True when `a` takes precedence over `b` (a pre-release comes before its release).
bool neuer_als(const Version& a, const Version& b);

}  // namespace ovrel
