/*
 * Tests timecode_abgleich, which picks for a clip the sound file whose timecode span overlaps it
 * most. It reports versatz, the sound start minus the clip start, and mass, the overlap, both in
 * seconds. The cases cover missing starts, the least overlap a short clip needs, ties, and
 * recording days that agree, differ, or are missing. They also cover spans across midnight, where
 * tage_stimmen tells whether the days agree once the clip is placed on the sound file's clock.
 */
#include "tonsync/timecode_abgleich.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

// The start is in seconds of the day and may be absent; tag is an optional day string.
DateiProbe probe(std::string pfad, std::optional<double> start, double dauer,
                 std::optional<std::string> tag = std::nullopt) {
  return DateiProbe{.start = start, .pfad = std::move(pfad), .tag = std::move(tag), .dauer = dauer};
}

const double zwoelf = 12 * 3600.0;

TEST(TimecodeAbgleich, LargestOverlapWins) {
  // A covers the whole 60 s clip from 11:59 on, while B covers only its last 30 s, from 12:00:30.
  std::vector<DateiProbe> toene = {probe("A.wav", zwoelf - 60, 300), probe("B.wav", zwoelf + 30, 120)};
  auto t = timecode_abgleich(toene, probe("C.mov", zwoelf, 60));
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->ton.pfad, "A.wav");
  EXPECT_EQ(t->clip.pfad, "C.mov");
  // versatz = (zwoelf − 60) − zwoelf = −60.
  EXPECT_DOUBLE_EQ(t->versatz, -60.0);
  EXPECT_DOUBLE_EQ(t->mass, 60.0);
  EXPECT_EQ(t->art, Abgleichart::timecode);

  auto spaeter = timecode_abgleich({probe("S.wav", zwoelf + 2.5, 100)}, probe("C.mov", zwoelf, 60));
  ASSERT_TRUE(spaeter.has_value());
  // The sound starts 2.5 s after the clip, so the offset is positive.
  EXPECT_DOUBLE_EQ(spaeter->versatz, 2.5);
}

TEST(TimecodeAbgleich, Cases) {
  struct Fall {
    const char* name;
    DateiProbe clip;
    std::vector<DateiProbe> toene;
    const char* treffer;  // nullptr: none
  };
  // The needed overlap follows the names: 1 s for a 10 s clip and 0.6 s for a 1.2 s clip. A file
  // from 12:00:09 covers 1 s of a clip ending at 12:00:10, and one from 12:00:09.01 covers only
  // 0.99 s. A tie goes to the file later in the list. A day one apart still matches, but two days
  // apart does not.
  Fall faelle[] = {
      {"clip without start", probe("c", std::nullopt, 60), {probe("a", zwoelf, 600)}, nullptr},
      {"sound without start", probe("c", zwoelf, 60), {probe("a", std::nullopt, 99999)}, nullptr},
      {"no sound files", probe("c", zwoelf, 60), {}, nullptr},
      {"1 s needed, 0.99 s overlap", probe("c", zwoelf, 10), {probe("a", zwoelf + 9.01, 10)}, nullptr},
      {"1 s needed, exactly 1 s", probe("c", zwoelf, 10), {probe("a", zwoelf + 9, 10)}, "a"},
      {"1.2 s clip needs 0.6 s", probe("c", 0, 1.2), {probe("a", 0.6, 10)}, "a"},
      {"1.2 s clip, 0.5 s", probe("c", 0, 1.2), {probe("a", 0.7, 10)}, nullptr},
      {"equal overlap: later wins", probe("c", zwoelf, 10), {probe("a", zwoelf, 10), probe("b", zwoelf, 20)}, "b"},
      {"two days off", probe("c", zwoelf, 10, "2024-05-17"), {probe("a", zwoelf, 10, "2024-05-19")}, nullptr},
      {"the day beside, matched on timecode", probe("c", zwoelf, 10, "2024-05-17"), {probe("a", zwoelf, 10, "2024-05-18")}, "a"},
      {"sound without day", probe("c", zwoelf, 10, "2024-05-17"), {probe("a", zwoelf, 10)}, "a"},
      {"clip without day", probe("c", zwoelf, 10), {probe("a", zwoelf, 10, "2024-05-18")}, "a"},
      // A clip of no length overlaps nothing: it must not pair with a file hours away.
      {"duration 0", probe("c", zwoelf, 0), {probe("a", 0, 10), probe("b", zwoelf + 7200, 10)}, nullptr},
  };
  // A null treffer expects no match; otherwise it names the sound file expected.
  for (const auto& f : faelle) {
    auto t = timecode_abgleich(f.toene, f.clip);
    if (!f.treffer) {
      EXPECT_FALSE(t.has_value()) << f.name;
    } else {
      ASSERT_TRUE(t.has_value()) << f.name;
      EXPECT_EQ(t->ton.pfad, f.treffer) << f.name;
    }
  }
}

// Spans past midnight and clocks a day apart: the clip placed on the sound
// file's clock, the offset counted across midnight.
TEST(TimecodeAbgleich, AcrossMidnightAndClocksADayApart) {
  const double nacht = 23 * 3600.0 + 50 * 60;  // 23:50, 40 minutes
  struct Fall {
    const char* name;
    DateiProbe clip;
    std::vector<DateiProbe> toene;
    const char* treffer;
    double versatz, mass;
    // tage_stimmen stays true where neither side has a day or the placed clip lands on the sound
    // file's day.
    bool tage_stimmen = true;
  };
  // For 00:10 the next day, the clip is placed at 86400 + 600 = 87000 s on the sound's clock, so
  // versatz = 85800 − 87000 = −1200 and the days agree. For 23:59:50 into a file from midnight,
  // the sound starts 10 s after the clip and covers its last 10 s.
  const std::vector<Fall> faelle = {
      {"23:58 on the same day", probe("c", nacht + 480, 20, "2024-05-14"), {probe("a", nacht, 2400, "2024-05-14")}, "a",
       -480, 20},
      {"00:10 the next day", probe("c", 600, 20, "2024-05-15"), {probe("a", nacht, 2400, "2024-05-14")}, "a", -1200, 20},
      {"00:10 without days", probe("c", 600, 20), {probe("a", nacht, 2400)}, "a", -1200, 20},
      {"a clip from 23:59:50 into a file from midnight", probe("c", 86390, 20, "2024-05-14"),
       {probe("a", 0, 600, "2024-05-15")}, "a", 10, 10},
      {"a camera a day ahead", probe("c", zwoelf + 5, 10, "2024-05-18"), {probe("a", zwoelf, 40, "2024-05-17")}, "a", -5,
       10, false},
      {"a camera date in UTC: 01:30 against 23:30 the day before", probe("c", 84605, 10, "2024-05-15"),
       {probe("a", 84600, 40, "2024-05-14")}, "a", -5, 10, false},
      // Two shoot days of the same times: the day that agrees wins, even with less overlap.
      {"the agreeing day first", probe("c", zwoelf, 60, "2024-05-17"),
       {probe("a", zwoelf + 30, 60, "2024-05-17"), probe("b", zwoelf - 60, 600, "2024-05-18")}, "a", 30, 30},
      {"the agreeing day after midnight", probe("c", 600, 20, "2024-05-15"),
       {probe("a", nacht, 2400, "2024-05-14"), probe("b", 0, 3600, "2024-05-16")}, "a", -1200, 20},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    auto t = timecode_abgleich(f.toene, f.clip);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->ton.pfad, f.treffer);
    // Compared exactly rather than within a tolerance, since every input is whole seconds.
    EXPECT_EQ(t->versatz, f.versatz);
    EXPECT_EQ(t->mass, f.mass);
    EXPECT_EQ(tage_stimmen(*t), f.tage_stimmen);
  }
}

}  // namespace
}  // namespace ovrel
