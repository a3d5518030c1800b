/*
 * Tests the card progress texts and reports. restzeit_text and fortschritt_text format time left
 * and speed, and clips_text counts clips first and then thumbnails. fortschritt_melden and
 * clips_fortschritt_melden send events to a recording app at most once every 150 ms. Instead of
 * sleeping, the tests move `letzte_meldung` back or forward to open or close that window.
 */
#include "karte/fortschritt.h"

#include <gtest/gtest.h>

#include "aufzeichnung.h"

namespace ovrel {
namespace {

TEST(Fortschritt, TimeLeftTexts) {
  struct Fall { std::uint64_t minuten; const char* text; };
  // Under 2 minutes reads "< 1 min". From 60 minutes on, the text switches to hours with two-digit
  // minutes: 125 gives "2 h 05 min".
  for (auto [minuten, text] : {Fall{0, "< 1 min left"}, Fall{1, "< 1 min left"}, Fall{2, "2 min left"},
                               Fall{59, "59 min left"}, Fall{60, "1 h 00 min left"},
                               Fall{125, "2 h 05 min left"}})
    EXPECT_EQ(restzeit_text(minuten), text);
}

TEST(Fortschritt, MessageShowsSpeedOnlyMidwayAfterThreeSeconds) {
  const std::string l = "Copying and verifying …";
  // Under 3 seconds elapsed, nothing done yet, or everything done: only the label is returned.
  EXPECT_EQ(fortschritt_text(l, 100, 1000, 2.9), l);
  EXPECT_EQ(fortschritt_text(l, 0, 1000, 10), l);
  EXPECT_EQ(fortschritt_text(l, 1000, 1000, 10), l);
  // 10 MB in 4 s = 2.5 MB/s; 590 MB left = 236 s = 3.93 → 4 min.
  EXPECT_EQ(fortschritt_text(l, 10'000'000, 600'000'000, 4.0), l + " · 2.5 MB/s · 4 min left");
  // 1 MB/s with 3600 MB left: 60 min.
  EXPECT_EQ(fortschritt_text(l, 3'000'000, 3'603'000'000, 3.0), l + " · 1.0 MB/s · 1 h 00 min left");
}

TEST(Fortschritt, FirstReportGoesOutAndThenAtMostEvery150ms) {
  test::Aufzeichnung app;
  auto f = fortschritt_beginnen(app, "Copying", kartenkopf("card-1", "/media/CARD", "Ann", 7, system_laufwerke()));
  fortschritt_melden(f, 5, 10);
  // Sent within 150 ms of the first report, so dropped; only the 0.5 report is recorded.
  fortschritt_melden(f, 10, 10);
  ASSERT_EQ(app.ereignisse.size(), 1u);
  EXPECT_EQ(app.ereignisse[0].second.dump(),
            R"({"card_no":7,"id":"card-1","message":"Copying","operator":"Ann","progress":0.5,"state":"copying","volume":"CARD"})");
  // Moving the last report back by 150 ms opens the window. A total of zero is still sent, with
  // progress 10.0.
  f.letzte_meldung -= std::chrono::milliseconds(150);
  fortschritt_melden(f, 10, 0);
  ASSERT_EQ(app.ereignisse.size(), 2u);
  EXPECT_EQ(app.ereignisse[1].second["progress"], 10.0);
  // A last report in the future keeps the window closed.
  f.letzte_meldung = Uhr::now() + std::chrono::seconds(5);
  fortschritt_melden(f, 10, 10);
  EXPECT_EQ(app.ereignisse.size(), 2u);
}

TEST(Fortschritt, ClipTextsCountItemsThenThumbnails) {
  struct Fall { ClipsStand stand; const char* text; };
  for (auto [stand, text] : {
           // Counts get comma thousands separators. A nonzero fourth value switches the text to
           // thumbnails, counted by the third value.
           Fall{{0, 20000, 0, 0}, "Reading clips \u2026 0 of 20,000"},
           Fall{{1234, 20000, 0, 0}, "Reading clips \u2026 1,234 of 20,000"},
           Fall{{999, 1000, 0, 0}, "Reading clips \u2026 999 of 1,000"},
           Fall{{20000, 20000, 0, 0}, "Reading clips \u2026 20,000 of 20,000"},  // no thumbnails to make
           Fall{{1234567, 1234567, 0, 0}, "Reading clips \u2026 1,234,567 of 1,234,567"},
           Fall{{200, 200, 0, 150}, "Making thumbnails \u2026 0 of 150"},
           Fall{{200, 200, 12, 150}, "Making thumbnails \u2026 12 of 150"},
       })
    EXPECT_EQ(clips_text(stand), text);
}

TEST(Fortschritt, ClipReportsKeepTheFinalStateBelowFullProgress) {
  test::Aufzeichnung app;
  auto f = fortschritt_beginnen(app, {}, kartenkopf("card-1", "/media/CARD", "Ann", 7, system_laufwerke()));
  clips_fortschritt_melden(f, Kachelzustand::single, {500, 1000, 0, 0});
  // Sent 150 ms or less after the previous report, so only the 500 of 1,000 report is recorded.
  clips_fortschritt_melden(f, Kachelzustand::single, {600, 1000, 0, 0});  // within 150 ms: dropped
  ASSERT_EQ(app.ereignisse.size(), 1u);
  EXPECT_EQ(app.ereignisse[0].second.dump(),
            R"({"card_no":7,"id":"card-1","message":"Reading clips … 500 of 1,000","operator":"Ann",)"
            R"("progress":0.5,"state":"single","volume":"CARD"})");
  struct Fall { ClipsStand stand; double anteil; };
  // In the done state the progress stays below 1: all clips read gives 0.99, and 3 of 4 thumbnails
  // gives 0.75.
  for (auto [stand, anteil] : {Fall{{1000, 1000, 0, 0}, 0.99}, Fall{{1000, 1000, 3, 4}, 0.75},
                               Fall{{1000, 1000, 4, 4}, 0.99}}) {
    f.letzte_meldung -= std::chrono::milliseconds(150);
    clips_fortschritt_melden(f, Kachelzustand::done, stand);
    EXPECT_EQ(app.ereignisse.back().second["progress"], anteil);
    EXPECT_EQ(app.ereignisse.back().second["state"], "done");
  }
}

}  // namespace
}  // namespace ovrel
