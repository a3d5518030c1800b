/*
 * Checks base64 encoding and its reader, base64_lesen, against known pairs, and shows that any
 * non-canonical text is refused.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(Base64, PadsTheLastGroup) {
  // The last input holds a NUL byte, so its length is given explicitly; its three bytes fill
  // exactly one group, "//4A".
  const std::pair<std::string_view, std::string_view> faelle[] = {
      {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foobar", "Zm9vYmFy"}, {std::string_view("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(base64(ein), aus) << ein;
}

TEST(Base64, ReadsPaddedText) {
  struct Fall {
    const char* text;
    const char* bytes;
  };
  for (auto [text, bytes] : {Fall{"", ""}, Fall{"Zg==", "f"}, Fall{"Zm8=", "fo"}, Fall{"Zm9v", "foo"},
                             Fall{"Zm9vYmFy", "foobar"}, Fall{"+/+/", "\xfb\xff\xbf"}}) {
    auto gelesen = base64_lesen(text);
    ASSERT_TRUE(gelesen.has_value()) << text;
    EXPECT_EQ(*gelesen, bytes) << text;
  }
}

TEST(Base64, RefusesAnythingElse) {
  // Refused are wrong lengths, padding in the middle, newlines, spaces and the URL-safe "-_", as
  // well as leftover bits that aren't zero: in "Zh==", h is 33, and its low four bits (1) fall
  // past the one decoded byte.
  for (const char* text : {"Z", "Zg=", "Zg", "Z===", "====", "Zg==Zm9v", "Zm=v", "Zh==", "Zm9=", "Zm9v\n", "Zm-_",
                           " Zm9v"})
    EXPECT_FALSE(base64_lesen(text).has_value()) << text;
}

}  // namespace
}  // namespace ovrel
