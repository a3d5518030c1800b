/*
 * Tests the card event sent to the app: its name, its sorted keys, a null progress for values that
 * aren't finite, and a volume taken from the drive's label or, failing that, the folder's name.
 */
#include "karte/karte_melden.h"

#include <gtest/gtest.h>

#include <limits>

#include "aufzeichnung.h"
#include "fake_laufwerke.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

TEST(KarteMelden, SendsCardEventWithSortedKeysAndNullForNonFiniteProgress) {
  test::Aufzeichnung app;
  karte_melden(app, kartenkopf("fp", "/media/ann/A001", "Ann", 3, system_laufwerke()), Kachelzustand::error, "Failed",
               std::numeric_limits<double>::quiet_NaN());
  // The trailing slash leaves the volume unchanged: both calls report A001, the last part of the
  // path.
  karte_melden(app, kartenkopf("fp", "/media/ann/A001/", "Ann", 3, system_laufwerke()), Kachelzustand::copying, "", 0.25);
  ASSERT_EQ(app.ereignisse.size(), 2u);
  EXPECT_EQ(app.ereignisse[0].first, "card");
  EXPECT_EQ(app.ereignisse[1].first, "card");
  EXPECT_EQ(app.ereignisse[0].second.dump(),
            R"({"card_no":3,"id":"fp","message":"Failed","operator":"Ann","progress":null,"state":"error","volume":"A001"})");
  EXPECT_EQ(app.ereignisse[1].second["volume"], "A001");
  // Infinity, like NaN, is not a finite progress, so it comes out as null.
  EXPECT_EQ(karten_daten(kartenkopf("", "/", "", 0, system_laufwerke()), Kachelzustand::reading, "", std::numeric_limits<double>::infinity())
                ["progress"],
            nullptr);
}

TEST(KarteMelden, VolumeIsTheDrivesLabel) {
  test::TempOrdner tmp;
  test::FakeLaufwerke lw;
  lw.dazu({.wurzel = tmp / "A001", .label = "CARD_A"});
  std::filesystem::create_directories(tmp / "A001");
  EXPECT_EQ(karten_daten(kartenkopf("fp", (tmp / "A001").string(), "Ann", 1, lw), Kachelzustand::done, "", 1.0)["volume"], "CARD_A");
  // A label of only blank space counts as no label, so the folder name A001 is used.
  lw.volumes[0].label = " ";
  EXPECT_EQ(karten_daten(kartenkopf("fp", (tmp / "A001").string(), "Ann", 1, lw), Kachelzustand::done, "", 1.0)["volume"], "A001");
  // A folder whose name is not UTF-8 still gives an event that can be sent.
  auto daten = karten_daten(kartenkopf("fp", (tmp / "A\xff").string(), "Ann", 1, lw), Kachelzustand::done, "", 1.0);
  // The byte 0xff is not valid UTF-8 and becomes U+FFFD, so dump, which throws on invalid UTF-8 by
  // default, succeeds.
  EXPECT_EQ(daten["volume"], "A\uFFFD");
  EXPECT_NO_THROW((void)daten.dump());
}

}  // namespace
}  // namespace ovrel
