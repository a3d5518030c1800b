/*
 * Checks the date helpers. mhl_datum writes a UTC time as RFC 3339 in whole seconds with a
 * "+00:00" offset. mhl_namenszeit gives the compact form used in file names. mhl_datum_lesen reads
 * RFC 3339 text with any offset into UTC and returns nullopt for text it refuses.
 */
#include "mhl/mhl_datum.h"

#include <gtest/gtest.h>

#include "mhl_test_hilfen.h"

namespace ovrel {
namespace {

using test::utc;

TEST(MhlDatum, WritesWholeSecondsInUtc) {
  // The fraction is dropped, not rounded: 09:15:02.999 is written as 09:15:02.
  EXPECT_EQ(mhl_datum(utc(2025, 3, 14, 9, 15, 2, 999'000'000)), "2025-03-14T09:15:02+00:00");
  EXPECT_EQ(mhl_datum(UtcZeit{}), "1970-01-01T00:00:00+00:00");
  // Before 1970 the fraction still rounds down to the earlier second.
  EXPECT_EQ(mhl_datum(utc(1969, 12, 31, 23, 59, 59, 500'000'000)), "1969-12-31T23:59:59+00:00");
  EXPECT_EQ(mhl_namenszeit(utc(2025, 3, 14, 9, 15, 2, 999'000'000)), "2025-03-14_091502");
}

TEST(MhlDatum, ReadsRfc3339WithAnyOffset) {
  struct Fall {
    std::string text;
    std::optional<UtcZeit> zeit;
  };
  // The offset is taken away: 10:15:02+01:00 and 04:45:02-04:30 both give 09:15:02 UTC. Digits
  // past nine in the fraction are cut. 2025-02-29 fails because 2025 is no leap year. A missing
  // offset, an offset without a colon, a trailing blank, hour 24, a bare dot and year 0001 all
  // fail.
  const std::vector<Fall> faelle = {
      {"2025-03-14T09:15:02+00:00", utc(2025, 3, 14, 9, 15, 2)},
      {"2025-03-14T10:15:02+01:00", utc(2025, 3, 14, 9, 15, 2)},
      {"2025-03-14T04:45:02-04:30", utc(2025, 3, 14, 9, 15, 2)},
      {"2025-03-14T09:15:02Z", utc(2025, 3, 14, 9, 15, 2)},
      {"2025-03-14t09:15:02z", utc(2025, 3, 14, 9, 15, 2)},
      {"2025-03-14T09:15:02.25Z", utc(2025, 3, 14, 9, 15, 2, 250'000'000)},
      {"2025-03-14T09:15:02.1234567891+00:00", utc(2025, 3, 14, 9, 15, 2, 123'456'789)},
      {"2024-02-29T00:00:00Z", utc(2024, 2, 29, 0, 0, 0)},
      {"2025-02-29T00:00:00Z", std::nullopt},
      {"2025-03-14T09:15:02", std::nullopt},
      {"2025-03-14 09:15", std::nullopt},
      {"2025-03-14T24:00:00Z", std::nullopt},
      {"2025-13-01T00:00:00Z", std::nullopt},
      {"2025-03-14T09:15:02.Z", std::nullopt},
      {"2025-03-14T09:15:02+0100", std::nullopt},
      {"2025-03-14T09:15:02Z ", std::nullopt},
      {"0001-01-01T00:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const Fall& f : faelle) EXPECT_EQ(mhl_datum_lesen(f.text), f.zeit) << f.text;
}

}  // namespace
}  // namespace ovrel
