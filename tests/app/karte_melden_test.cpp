/*
 * Tests the card event: karte_melden sends one "card" event per call, with a payload whose keys
 * come out sorted, whose progress is null unless finite, and whose volume is the drive's label or,
 * when that label is blank, the card folder's name.
 */
#include "app/karte_melden.h"

#include <gtest/gtest.h>

#include <limits>

#include "fake_laufwerke.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

struct Sammler : Ereignisse {
  void senden(std::string_view name, const nlohmann::json& daten) override {
    namen.emplace_back(name);
    nutzlast.push_back(daten);
  }
  std::vector<std::string> namen;
  std::vector<nlohmann::json> nutzlast;
};

TEST(KarteMelden, SendsCardEventWithSortedKeysAndNullForNonFiniteProgress) {
  Sammler app;
  karte_melden(app, "fp", "/media/ann/A001", "Ann", 3, "error", "Failed",
               std::numeric_limits<double>::quiet_NaN());
  // A trailing slash on the path still gives the folder name "A001" as volume.
  karte_melden(app, "fp", "/media/ann/A001/", "Ann", 3, "copying", "", 0.25);
  ASSERT_EQ(app.namen, (std::vector<std::string>{"card", "card"}));
  EXPECT_EQ(app.nutzlast[0].dump(),
            R"({"card_no":3,"id":"fp","message":"Failed","operator":"Ann","progress":null,"state":"error","volume":"A001"})");
  EXPECT_EQ(app.nutzlast[1]["volume"], "A001");
  // Infinity, like NaN, becomes null.
  EXPECT_EQ(karten_daten("", "/", "", 0, "", "", std::numeric_limits<double>::infinity())["progress"],
            nullptr);
}

TEST(KarteMelden, VolumeIsTheDrivesLabel) {
  test::TempOrdner tmp;
  test::FakeLaufwerke lw;
  lw.dazu({.wurzel = tmp / "A001", .label = "CARD_A"});
  std::filesystem::create_directories(tmp / "A001");
  EXPECT_EQ(karten_daten("fp", (tmp / "A001").string(), "Ann", 1, "done", "", 1.0, lw)["volume"], "CARD_A");
  // A label of only a space counts as none, so the folder name is used instead.
  lw.volumes[0].label = " ";
  EXPECT_EQ(karten_daten("fp", (tmp / "A001").string(), "Ann", 1, "done", "", 1.0, lw)["volume"], "A001");
}

}  // namespace
}  // namespace ovrel
