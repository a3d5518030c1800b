/*
 * Checks C4 ids of two inputs against fixed texts, that SHA-512 digests with no high bytes encode
 * as the prefix and padding digits, and how groesse_text writes byte counts near each unit
 * boundary.
 */
#include "offload/c4.h"
#include "base/groesse_text.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(C4, KnownVectors) {
  EXPECT_EQ(c4_id(""),
            "c459dsjfscH38cYeXXYogktxf4Cd9ibshE3BHUo6a58hBXmRQdZrAkZzsWcbWtDg5oQstpDuni4Hirj75GEmTc1sFT");
  EXPECT_EQ(c4_id("media-hash-list"),
            "c456LycWwpMMS7VDZEKvYv2L1uJS6s4qAFnaJdnQiy5JVbBFZMA8aLDS6SPaJjLqxXH4qZdnbuktopMt9frtC2qL1R");
}

TEST(C4, ZeroDigestIsAllPadding) {
  EXPECT_EQ(c4_text(Sha512Digest{}), "c4" + std::string(88, '1'));
  Sha512Digest klein{};
  // A last byte of 57 is the highest single base-58 digit, so only the final place changes, from
  // padding to 'z'.
  klein[63] = 57;
  EXPECT_EQ(c4_text(klein), "c4" + std::string(87, '1') + "z");
}

TEST(GroesseText, Table) {
  struct Fall { std::uint64_t n; const char* text; };
  // Units step by 1000. 999'950 stays in KB and shows as 1000.0 after rounding. TB is the largest
  // unit, so 1.5e15 bytes reads 1500.0 TB.
  for (auto [n, text] : {Fall{0, "0 B"}, Fall{999, "999 B"}, Fall{1000, "1.0 KB"},
                         Fall{1250, "1.2 KB"}, Fall{999'950, "1000.0 KB"},
                         Fall{1'000'000, "1.0 MB"},
                         Fall{1'500'000'000'000'000ULL, "1500.0 TB"}})
    EXPECT_EQ(groesse_text(n), text) << n;
}

}  // namespace
}  // namespace ovrel
