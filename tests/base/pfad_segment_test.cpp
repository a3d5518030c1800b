/*
 * Checks percent-encoding of one path segment. Letters, digits and -._~ stay as they are. Every
 * other byte becomes %XX with upper-case hex, including the slash, NUL and each byte of a
 * multi-byte UTF-8 character. The appending form adds to a string that already holds text, without
 * changing that text.
 */
#include "base/pfad_segment.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(PfadSegment, KeepsUnreservedAndEncodesEveryOtherByte) {
  const struct {
    std::string_view ein;
    std::string_view aus;
  } faelle[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a/b", "a%2Fb"},
      {"..", ".."},
      {"x?y#z%", "x%3Fy%23z%25"},
      {"A 1+2", "A%201%2B2"},
      {std::string_view("a\0b", 3), "a%00b"},
      {"\xc3\xa9\xff", "%C3%A9%FF"},
  };
  for (const auto& f : faelle) EXPECT_EQ(pfad_segment(f.ein), f.aus) << f.ein;
}

TEST(PfadSegment, AppendsToWhatIsThere) {
  std::string aus = "Card%20log%20files/";
  pfad_segment_anhaengen(aus, "0001 a.jpg");
  EXPECT_EQ(aus, "Card%20log%20files/0001%20a.jpg");
}

}  // namespace
}  // namespace ovrel
