/*
 * Checks the helpers that turn a clip's frames per second into the XMEML timebase, the NTSC flag
 * and a rational time base, and that round durations to whole frames.
 */
#include "schnitt/bildrate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace ovrel {
namespace {

TEST(Bildrate, NtscTableAndWholeRates) {
  struct Fall {
    double rate;
    std::uint64_t timebase;
    const char* ntsc;
    std::uint64_t zaehler, nenner;
  };
  // Rates near an NTSC rate, such as 23.976 or 23.98, get the next whole timebase 24, ntsc TRUE
  // and 1001/24000. Other rates round, 12.5 to 13 and 0.2 up to 1, with ntsc FALSE and 1/timebase.
  Fall faelle[] = {
      {23.976, 24, "TRUE", 1001, 24000}, {23.98, 24, "TRUE", 1001, 24000},  {24, 24, "FALSE", 1, 24},
      {25, 25, "FALSE", 1, 25},          {29.97, 30, "TRUE", 1001, 30000},  {30, 30, "FALSE", 1, 30},
      {47.952, 48, "TRUE", 1001, 48000}, {59.94, 60, "TRUE", 1001, 60000},  {119.88, 120, "TRUE", 1001, 120000},
      {12.5, 13, "FALSE", 1, 13},        {0.2, 1, "FALSE", 1, 1},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(timebase_fuer(f.rate), f.timebase) << f.rate;
    EXPECT_EQ(rate_element(f.rate), fmt::format("<rate><timebase>{}</timebase><ntsc>{}</ntsc></rate>", f.timebase, f.ntsc))
        << f.rate;
    EXPECT_EQ(zeitbasis(f.rate), std::make_pair(f.zaehler, f.nenner)) << f.rate;
  }
}

TEST(Bildrate, NoRateCountsAs25ButHasFrameDurationOne) {
  for (double rate : {0.0, -3.0, std::nan("")}) {
    EXPECT_EQ(timebase_fuer(rate), 25u);
    EXPECT_EQ(rate_element(rate), "<rate><timebase>25</timebase><ntsc>FALSE</ntsc></rate>");
    // Unlike the timebase, the time base for a missing rate is 1/1.
    EXPECT_EQ(zeitbasis(rate), std::make_pair(std::uint64_t{1}, std::uint64_t{1}));
  }
}

TEST(Bildrate, RoundingHalvesAwayAndSaturates) {
  EXPECT_EQ(frames_runden(0.5), 1u);
  EXPECT_EQ(frames_runden(1.49), 1u);
  // 239.76 is 10 s at 23.976 fps. Negative values and NaN give 0, and values beyond the range of
  // uint64 saturate.
  EXPECT_EQ(frames_runden(239.76), 240u);
  EXPECT_EQ(frames_runden(-7.0), 0u);
  EXPECT_EQ(frames_runden(std::nan("")), 0u);
  EXPECT_EQ(frames_runden(1e30), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(frames_runden(std::numeric_limits<double>::infinity()), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace ovrel
