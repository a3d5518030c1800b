/*
 * Checks hex encoding as two lowercase digits per byte, and hex decoding that skips pairs that are
 * not two hex digits and drops a trailing single digit. It also checks standard Base64 with
 * padding and URL-safe Base64 without padding.
 */
#include "companion/hex.h"

#include <gtest/gtest.h>

#include "companion/base64.h"

namespace ovrel {
namespace {

TEST(HexText, TwoLowerCaseDigitsPerByte) {
  EXPECT_EQ(hex_text(Bytes{0x00, 0x0F, 0xA0, 0xFF}), "000fa0ff");
  EXPECT_EQ(hex_text(Bytes{}), "");
}

TEST(HexDekodieren, SkipsBadPairsAndALastSingleDigit) {
  struct Fall {
    std::string text;
    Bytes bytes;
  };
  const Fall faelle[] = {
      {"0aFF", {0x0A, 0xFF}},
      {"", {}},
      {"0a1", {0x0A}},
      {"0azz1b", {0x0A, 0x1B}},
      {"0a\xc3\xbc" "1b", {0x0A, 0x1B}},  // a pair that cuts a two-byte character
      {"g0", {}},
  };
  for (const Fall& f : faelle) EXPECT_EQ(hex_dekodieren(f.text), f.bytes) << f.text;
  // 65 digits decode to 32 bytes, the last digit being dropped. 62 digits plus "zz" decode to 31
  // bytes.
  EXPECT_EQ(hex_dekodieren(std::string(65, 'a')).size(), 32u);
  EXPECT_EQ(hex_dekodieren(std::string(62, 'a') + "zz").size(), 31u);
}

TEST(Base64, StandardWithPaddingAndUrlSafeWithout) {
  EXPECT_EQ(base64_text(Bytes{}), "");
  EXPECT_EQ(base64_text(Bytes{'f'}), "Zg==");
  EXPECT_EQ(base64_text(Bytes{'f', 'o'}), "Zm8=");
  EXPECT_EQ(base64_text(Bytes{'f', 'o', 'o'}), "Zm9v");
  EXPECT_EQ(base64_text(Bytes{0xFB, 0xFF}), "+/8=");
  EXPECT_EQ(base64_url_text(Bytes{0xFB, 0xFF}), "-_8");
  // 32 bytes become 43 URL-safe characters with no padding.
  EXPECT_EQ(base64_url_text(Bytes(32, 0xFF)).size(), 43u);
}

}  // namespace
}  // namespace ovrel
