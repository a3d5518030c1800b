#include "app/laufende_pruefungen.h"

#include <gtest/gtest.h>

#include <future>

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

}  // namespace
}  // namespace ovrel
