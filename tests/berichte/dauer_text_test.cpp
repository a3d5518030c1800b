/*
 * Checks dauer_text, which rounds seconds to a whole second with halves going up. It writes m:ss
 * below an hour and h:mm:ss from there, with no upper bound on the hours. Negative and NaN input
 * shows as 0:00, and infinity saturates to a fixed largest value.
 */
#include "berichte/dauer_text.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(DauerText, RoundsHalvesAwayAndSaturates) {
  const std::pair<double, std::string_view> faelle[] = {
      {0, "0:00"},          {59.4, "0:59"},         {59.5, "1:00"},     {425, "7:05"},
      {3599.49, "59:59"},   {3599.5, "1:00:00"},    {100000, "27:46:40"}, {360000, "100:00:00"},
      {-5, "0:00"},         {std::nan(""), "0:00"}, {-0.4, "0:00"},
      {std::numeric_limits<double>::infinity(), "5124095576030431:00:15"},
  };
  // 3599.5 rounds up to 3600 s and so switches to the hour form, 1:00:00; 100000 s is 27 h 46 min
  // 40 s.
  for (const auto& [sekunden, text] : faelle) EXPECT_EQ(dauer_text(sekunden), text) << sekunden;
}

}  // namespace
}  // namespace ovrel
