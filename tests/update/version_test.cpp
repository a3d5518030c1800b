/*
 * Checks version parsing and ordering: version_lesen parses a string and neuer_als compares two
 * results by semantic-versioning precedence, including prerelease identifiers, a leading "v" and
 * build metadata, while malformed text yields no value.
 */
#include "update/version.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

// Parses both strings and asks whether the first is newer; meant only for strings that parse.
bool neuer(const char* a, const char* b) { return neuer_als(version_lesen(a).value(), version_lesen(b).value()); }

TEST(Version, PrecedenceFollowsSemanticVersioning) {
  struct Fall {
    const char* neu;
    const char* alt;
  };
  // Each row: the first is newer than the second, never the other way round.
  for (auto [neu_, alt] : {Fall{"0.58.0", "0.57.0"}, Fall{"0.57.1", "0.57.0"}, Fall{"1.0.0", "0.99.99"},
                           Fall{"0.57.10", "0.57.9"}, Fall{"0.58.0", "0.58.0-rc.1"},
                           Fall{"0.58.0-rc.2", "0.58.0-rc.1"}, Fall{"0.58.0-rc.10", "0.58.0-rc.9"},
                           Fall{"0.58.0-rc", "0.58.0-10"}, Fall{"0.58.0-rc.1.a", "0.58.0-rc.1"},
                           Fall{"0.58.0-beta", "0.58.0-alpha"}, Fall{"v0.58.0", "0.57.0"}}) {
    EXPECT_TRUE(neuer(neu_, alt)) << neu_ << " > " << alt;
    EXPECT_FALSE(neuer(alt, neu_)) << alt << " > " << neu_;
  }
  // Equal precedence: build metadata or a leading lowercase "v" doesn't make a version newer.
  for (const char* gleich : {"0.57.0", "0.57.0+build.5", "v0.57.0"}) EXPECT_FALSE(neuer(gleich, "0.57.0")) << gleich;
}

TEST(Version, MalformedVersionsAreRefused) {
  // Refused: missing or extra parts, leading zeros, empty identifiers, uppercase "V", surrounding
  // spaces, a sign and an oversized number.
  for (const char* text : {"", "0.57", "0.57.0.1", "0.057.0", "0.57.x", "0.57.0-", "0.57.0-rc..1", "0.57.0-01",
                           "0.57.0+", "V0.57.0", " 0.57.0", "0.57.0 ", "-1.0.0", "99999999999999999999.0.0"})
    EXPECT_FALSE(version_lesen(text).has_value()) << text;
}

}  // namespace
}  // namespace ovrel
