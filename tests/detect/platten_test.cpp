/*
 * Tests the disk listing behind platten_json, first on a fake drive table and then on real mounts
 * made through TestMount. A volume laid out like a camera card is left out. A plain disk is kept
 * with its label and free space.
 */
#include "detect/platten.h"

#include <gtest/gtest.h>

#include "fake_laufwerke.h"
#include "mount_fixture.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

TEST(Platten, CardsAreLeftOut) {
  test::TempOrdner o;
  fs::create_directories(o / "Karte/DCIM/100MSDCF");
  fs::create_directories(o / "Platte/Filme");
  fs::create_directories(o / "Voll");
  test::FakeLaufwerke lw;
  // The DCIM folder created above makes this volume a card.
  lw.dazu({.wurzel = o / "Karte", .label = "CARD"});
  lw.dazu({.wurzel = o / "Platte", .label = "SHUTTLE", .frei = 42});
  // An empty label falls back to the folder name, and unknown free space becomes JSON null.
  lw.dazu({.wurzel = o / "Voll", .label = "", .frei = std::nullopt});
  // An unlisted drive is not reported even though it is in the table.
  lw.dazu({.wurzel = o / "Aus", .label = "GONE", .gelistet = false});
  Kartenbefunde befunde;
  auto liste = platten(lw, system_dateisystem(), befunde);
  ASSERT_EQ(liste.size(), 2u);
  // Keys come out in alphabetical order, and pfad is the drive root as a string.
  EXPECT_EQ(platten_json(liste).dump(),
            R"([{"frei":42,"name":"SHUTTLE","pfad":")" + (o / "Platte").string() + R"("},{"frei":null,"name":"Voll","pfad":")" +
                (o / "Voll").string() + R"("}])");
}

TEST(Platten, RealCardAndDisk) {
  test::TestMount karte(test::Abbild{.label = "A7S"});
  ASSERT_TRUE(karte.ok()) << karte.fehler();
  test::TestMount platte(test::Abbild{.label = "SHUTTLE"});
  ASSERT_TRUE(platte.ok()) << platte.fehler();
  // The folder is created after mounting; it is the layout that marks the volume as a card.
  fs::create_directories(karte.ziel() / "PRIVATE/M4ROOT/CLIP");
  Kartenbefunde befunde;
  bool karte_da = false, platte_da = false;
  // The real table holds other volumes too, so the loop only looks for these two mount points.
  for (const auto& p : platten(system_laufwerke(), system_dateisystem(), befunde)) {
    karte_da |= p.pfad == karte.ziel().string();
    if (p.pfad == platte.ziel().string()) {
      platte_da = true;
      EXPECT_EQ(p.name, "SHUTTLE");
      EXPECT_TRUE(p.frei && *p.frei > 0);
    }
  }
  EXPECT_FALSE(karte_da);
  EXPECT_TRUE(platte_da);
}

}  // namespace
}  // namespace ovrel
