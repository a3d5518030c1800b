/*
 * Checks reading timecode text into seconds and writing a frame count as an XMEML timecode
 * element.
 */
#include "schnitt/timecode.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(TimecodeSekunden, Texts) {
  struct Fall {
    const char* text;
    double rate;
    std::optional<double> sekunden;
  };
  // Frames count at the whole timebase, so 12 frames at 23.976 is 0.5 s and 01:00:00:00 stays
  // exactly 3600 s. Rate 0 ignores frames, and ';' may separate them. Surrounding blanks are
  // trimmed, three fields mean no frames, and fields are not range-checked.
  Fall faelle[] = {
      {"10:00:00:12", 25, 36000.48},
      {"10:00:00:12", 0, 36000.0},
      {"01:00:00:00", 23.976, 3600.0},
      {"00:00:10", 25, 10.0},
      {"00:00:10;05", 25, 10.2},
      {"  00:00:10:05\t", 25, 10.2},
      {"00:00:00:12", 23.976, 0.5},
      {"25:99:00:00", 25, 25 * 3600.0 + 99 * 60},
      {"10", 25, std::nullopt},
      {"1:2:3:4:5", 25, std::nullopt},
      {"00:00:1x:00", 25, std::nullopt},
      {"00::10:00", 25, std::nullopt},
      {"", 25, std::nullopt},
  };
  for (const auto& f : faelle) {
    auto s = timecode_sekunden(f.text, f.rate);
    ASSERT_EQ(s.has_value(), f.sekunden.has_value()) << f.text;
    if (s) { EXPECT_DOUBLE_EQ(*s, *f.sekunden) << f.text; }
  }
}

TEST(TimecodeElement, StringWrapsHoursAndIsAlwaysNdf) {
  EXPECT_EQ(timecode_element(90012, 25),
            "<timecode><rate><timebase>25</timebase><ntsc>FALSE</ntsc></rate><string>01:00:00:12</string>"
            "<frame>90012</frame><displayformat>NDF</displayformat></timecode>");
  // 2250000 frames at 25 fps is 25 hours, which shows as hour 01.
  EXPECT_NE(timecode_element(2250000, 25).find("<string>01:00:00:00</string><frame>2250000</frame>"),
            std::string::npos);
  auto ntsc = timecode_element(119, 119.88);
  // 119.88 fps counts at timebase 120, so frame 119 needs three digits.
  EXPECT_NE(ntsc.find("<ntsc>TRUE</ntsc></rate><string>00:00:00:119</string>"), std::string::npos);
  EXPECT_NE(timecode_element(0, 0).find("<timebase>25</timebase>"), std::string::npos);
}

}  // namespace
}  // namespace ovrel
