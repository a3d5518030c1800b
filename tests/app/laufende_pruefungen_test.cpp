#include "app/laufende_pruefungen.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A card folder at or below a running check's folder is open until the
// check speaks on it or ends; one beside it, or a folder of the same name
// start, never is.
TEST(LaufendePruefungen, AFolderIsOpenUntilItsCheckSpeaksOrEnds) {
  LaufendePruefungen alle;
  const fs::path karte = "/mnt/B/Test/Ilvy/Ilvy_Card 01";
  struct Fall {
    fs::path wurzel;
    bool offen;
  };
  for (const Fall& f : {Fall{"/mnt/B", true}, Fall{"/mnt/B/", true}, Fall{"/mnt/B/Test/Ilvy/Ilvy_Card 01/", true},
                        Fall{"/mnt/B/Test/../Test/Ilvy", true}, Fall{"/mnt/A", false}, Fall{"/mnt/B/Te", false},
                        Fall{"/mnt/B/Test/Ilvy/Ilvy_Card 01/DCIM", false}}) {
    SCOPED_TRACE(f.wurzel.string());
    auto pruefung = alle.beginnen(f.wurzel);
    EXPECT_EQ(alle.offen({"/mnt/C/x", karte}).has_value(), f.offen);
    pruefung->gesprochen("/mnt/B/Test/Ilvy/Ilvy_Card 01/");
    EXPECT_FALSE(alle.offen({karte}));
  }
  auto eine = alle.beginnen("/mnt/B");
  auto andere = alle.beginnen("/mnt/B/Test");
  eine->gesprochen(karte);
  EXPECT_EQ(alle.offen({karte}), karte) << "the other check has yet to speak";
  andere->beenden();
  EXPECT_FALSE(alle.offen({karte}));
  eine.reset();
  EXPECT_FALSE(alle.offen({"/mnt/B/Test/Orvik/Orvik_Card 01"}));
}

// A card waiting for a folder's word wakes when it comes, and when it is asked to stop.
TEST(LaufendePruefungen, AWaitEndsWithTheWordOrAStop) {
  LaufendePruefungen alle;
  const fs::path karte = "/mnt/B/Ilvy_Card 01";
  auto pruefung = alle.beginnen("/mnt/B");
  std::stop_source halt;
  auto warten = std::async(std::launch::async, [&] { return alle.abwarten({karte}, halt.get_token(), 60s); });
  EXPECT_EQ(warten.wait_for(50ms), std::future_status::timeout);
  pruefung->gesprochen(karte);
  ASSERT_EQ(warten.wait_for(30s), std::future_status::ready);
  EXPECT_FALSE(warten.get());

  auto zweite = alle.beginnen("/mnt/B");
  auto gestoppt = std::async(std::launch::async, [&] { return alle.abwarten({karte}, halt.get_token(), 60s); });
  halt.request_stop();
  ASSERT_EQ(gestoppt.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(gestoppt.get(), karte);
}

// An ear hears a check's word on a card folder, on a folder above it or
// below it, and the end of a check whose folder holds it; a word beside it,
// or one spoken before it listened or before it forgot, it doesn't.
TEST(LaufendePruefungen, AnEarHearsEveryWordOnItsFoldersSinceItListened) {
  LaufendePruefungen alle;
  const fs::path karte = "/mnt/B/Test/Ilvy/Ilvy_Card 01";
  struct Fall {
    const char* was;
    fs::path wurzel;
    std::optional<fs::path> wort;  // none: the check ends without a word
    bool gehoert;
  };
  for (const Fall& f : {Fall{"its folder", "/mnt/B", karte, true},
                        Fall{"its folder, written otherwise", "/mnt/B", "/mnt/B/Test/../Test/Ilvy/Ilvy_Card 01/", true},
                        Fall{"a folder above", "/mnt/B", "/mnt/B/Test", true},
                        Fall{"a folder below", "/mnt/B", karte / "DCIM", true},
                        Fall{"a folder beside", "/mnt/B", "/mnt/B/Test/Ilvy/Ilvy_Card 02", false},
                        Fall{"an end above it", "/mnt/B/Test", std::nullopt, true},
                        Fall{"an end beside it", "/mnt/A", std::nullopt, false}}) {
    SCOPED_TRACE(f.was);
    auto frueher = alle.beginnen(f.wurzel);
    frueher->gesprochen(karte);
    auto ohr = alle.zuhoeren();
    EXPECT_FALSE(ohr->gehoert({karte})) << "a word before it listened";
    auto pruefung = alle.beginnen(f.wurzel);
    if (f.wort) pruefung->gesprochen(*f.wort);
    else pruefung->beenden();
    EXPECT_EQ(ohr->gehoert({"/mnt/C/x", karte}), f.gehoert);
    ohr->vergessen();
    EXPECT_FALSE(ohr->gehoert({karte}));
    // The earlier check's end is heard where its folder holds the card.
    pruefung.reset();
    frueher->beenden();
    EXPECT_EQ(ohr->gehoert({karte}), f.wurzel != "/mnt/A");
    ohr->vergessen();
    frueher->beenden();
    EXPECT_FALSE(ohr->gehoert({karte})) << "a check ends once";
  }
}

}  // namespace
}  // namespace ovrel
