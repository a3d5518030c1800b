#include "tonsync/timecode_abgleich.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

DateiProbe probe(std::string pfad, std::optional<double> start, double dauer,
                 std::optional<std::string> tag = std::nullopt) {
  return DateiProbe{.start = start, .pfad = std::move(pfad), .tag = std::move(tag), .dauer = dauer};
}

const double zwoelf = 12 * 3600.0;

TEST(TimecodeAbgleich, LargestOverlapWins) {
  std::vector<DateiProbe> toene = {probe("A.wav", zwoelf - 60, 300), probe("B.wav", zwoelf + 30, 120)};
  auto t = timecode_abgleich(toene, probe("C.mov", zwoelf, 60));
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->ton.pfad, "A.wav");
  EXPECT_EQ(t->clip.pfad, "C.mov");
  EXPECT_DOUBLE_EQ(t->versatz, -60.0);
  EXPECT_DOUBLE_EQ(t->mass, 60.0);
  EXPECT_EQ(t->art, Abgleichart::timecode);

  auto spaeter = timecode_abgleich({probe("S.wav", zwoelf + 2.5, 100)}, probe("C.mov", zwoelf, 60));
  ASSERT_TRUE(spaeter.has_value());
  EXPECT_DOUBLE_EQ(spaeter->versatz, 2.5);
}

TEST(TimecodeAbgleich, Cases) {
  struct Fall {
    const char* name;
    DateiProbe clip;
    std::vector<DateiProbe> toene;
    const char* treffer;  // nullptr: none
  };
  Fall faelle[] = {
      {"clip without start", probe("c", std::nullopt, 60), {probe("a", zwoelf, 600)}, nullptr},
      {"sound without start", probe("c", zwoelf, 60), {probe("a", std::nullopt, 99999)}, nullptr},
      {"no sound files", probe("c", zwoelf, 60), {}, nullptr},
      {"1 s needed, 0.99 s overlap", probe("c", zwoelf, 10), {probe("a", zwoelf + 9.01, 10)}, nullptr},
      {"1 s needed, exactly 1 s", probe("c", zwoelf, 10), {probe("a", zwoelf + 9, 10)}, "a"},
      {"1.2 s clip needs 0.6 s", probe("c", 0, 1.2), {probe("a", 0.6, 10)}, "a"},
      {"1.2 s clip, 0.5 s", probe("c", 0, 1.2), {probe("a", 0.7, 10)}, nullptr},
      {"equal overlap: later wins", probe("c", zwoelf, 10), {probe("a", zwoelf, 10), probe("b", zwoelf, 20)}, "b"},
      {"other day", probe("c", zwoelf, 10, "2024-05-17"), {probe("a", zwoelf, 10, "2024-05-18")}, nullptr},
      {"sound without day", probe("c", zwoelf, 10, "2024-05-17"), {probe("a", zwoelf, 10)}, "a"},
      {"clip without day", probe("c", zwoelf, 10), {probe("a", zwoelf, 10, "2024-05-18")}, "a"},
      // A clip of no length overlaps nothing: it must not pair with a file hours away.
      {"duration 0", probe("c", zwoelf, 0), {probe("a", 0, 10), probe("b", zwoelf + 7200, 10)}, nullptr},
  };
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

}  // namespace
}  // namespace ovrel
