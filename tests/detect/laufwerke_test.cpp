/*
 * Tests the drive helpers against a fake drive table. Letter parsing and system-entry names are
 * checked as plain tables. The LaufwerkeFake fixture creates two folders in a temporary directory
 * and registers them in a FakeLaufwerke together with the temporary root as a system volume. Each
 * test then queries names, identities, free space and the listing through that fake.
 */
#include "detect/laufwerke.h"

#include <gtest/gtest.h>

#include "fake_laufwerke.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

TEST(Laufwerksbuchstabe, Table) {
  struct Fall { const char* text; std::optional<char> buchstabe; };
  // Letters come back upper-cased, with or without a separator after the colon and through the
  // "\\?\" prefix. A bare prefix, a colon followed by a relative name, a digit, a POSIX path and
  // the empty string give no letter.
  for (const auto& f : {Fall{"c:", 'C'}, Fall{"E:\\Footage", 'E'}, Fall{"e:/x", 'E'}, Fall{"\\\\?\\d:\\x", 'D'},
                        Fall{"\\\\?\\", std::nullopt}, Fall{"c:foo", std::nullopt}, Fall{"1:\\", std::nullopt},
                        Fall{"/media/card", std::nullopt}, Fall{"", std::nullopt}})
    EXPECT_EQ(laufwerksbuchstabe(f.text), f.buchstabe) << f.text;
}

// Matching is case-insensitive and takes the whole name, so "$recycle.bin2" and the prefix "System
// Volume" do not count.
TEST(IstSystemeintrag, Table) {
  for (auto n : {"$recycle.bin", "$RECYCLE.BIN", "System Volume Information", "SYSTEM VOLUME INFORMATION"})
    EXPECT_TRUE(ist_systemeintrag(n)) << n;
  for (auto n : {"", "$recycle.bin2", "System Volume", ".Trashes", "DCIM"}) EXPECT_FALSE(ist_systemeintrag(n)) << n;
}

class LaufwerkeFake : public ::testing::Test {
 protected:
  LaufwerkeFake() {
    fs::create_directories(o_ / "A/Projekt");
    fs::create_directories(o_ / "B");
    // A's label keeps its surrounding spaces. B's label holds only whitespace and its free space
    // is unknown. The temporary root is the system volume, so any path under it that is outside A
    // and B resolves to that entry.
    lw_.dazu({.wurzel = o_ / "A", .label = "  Drive A ", .seriennummer = 0x12ABCD, .platte = "8:0", .frei = 5000});
    lw_.dazu({.wurzel = o_ / "B", .label = " \t", .seriennummer = 0xDEADBEEF, .platte = "8:16", .frei = std::nullopt});
    lw_.dazu({.wurzel = o_.pfad(), .label = "System", .seriennummer = 1, .frei = 777, .system = true});
  }
  test::TempOrdner o_;
  test::FakeLaufwerke lw_;
};

TEST_F(LaufwerkeFake, Names) {
  fs::create_directories(o_ / "C");
  // A label of only a no-break space makes C a third blank-label case; it exists only in this
  // test.
  lw_.dazu({.wurzel = o_ / "C", .label = "\u00a0", .seriennummer = 7, .platte = "8:32", .frei = 1});
  EXPECT_EQ(laufwerk_name(o_ / "A", lw_), "  Drive A ");  // shown as read
  // A blank label falls back to the last component of the root folder.
  EXPECT_EQ(laufwerk_name(o_ / "B", lw_), "B");           // blank label
  EXPECT_EQ(laufwerk_name(o_ / "C", lw_), "C");           // a no-break space is blank too
  EXPECT_EQ(laufwerk_name(o_ / "A/Projekt", lw_), "Projekt");
  EXPECT_EQ(laufwerk_name(o_ / "A/Projekt/", lw_), "Projekt");
  // A root with no last component gives an empty name.
  EXPECT_EQ(laufwerk_name("/", lw_), "");
}

TEST_F(LaufwerkeFake, Identities) {
  // The serial is written as eight upper-case hex digits with zero padding, so 0x12ABCD becomes
  // "0012ABCD". A folder that does not exist on the real file system gets no identity.
  EXPECT_EQ(laufwerk_kennung_ordner(o_ / "A/Projekt", lw_, system_dateisystem()), "0012ABCD");
  EXPECT_EQ(laufwerk_kennung_ordner(o_ / "A/fehlt", lw_, system_dateisystem()), std::nullopt);
  EXPECT_EQ(laufwerk_kennung_ordner(o_ / "B", lw_, system_dateisystem()), "DEADBEEF");
  // Without a file system, a path that does not exist still resolves to its owning drive, here A.
  auto k = laufwerk_kennung(o_ / "A/fehlt/tief", lw_);
  ASSERT_TRUE(k);
  EXPECT_EQ(k->wurzel, (o_ / "A").string());
  EXPECT_EQ(datentraeger_nummer(o_ / "A/Projekt", lw_), "8:0");
}

TEST_F(LaufwerkeFake, FreeSpace) {
  // A folder not yet created still resolves to drive A, with A's label and free space.
  auto a = freier_platz(o_ / "A/Neu/Ordner", lw_);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "  Drive A ");
  EXPECT_EQ(a->frei, 5000u);
  // B's unknown free space gives no answer at all, rather than zero.
  EXPECT_FALSE(freier_platz(o_ / "B/x", lw_));
  // C is not a drive in this test, so the lookup falls to the system volume, which is reported as
  // "PC" rather than by its label.
  auto pc = freier_platz(o_ / "C", lw_);
  ASSERT_TRUE(pc);
  EXPECT_EQ(pc->name, "PC");
  EXPECT_EQ(laufwerk_eintrag(*a).dump(), R"({"name":"  Drive A ","frei":5000})");
}

TEST_F(LaufwerkeFake, ListingLeavesOutTheSystemVolume) {
  // The system volume is left out and the other drives keep the order in which they were added.
  EXPECT_EQ(laufwerke_auflisten(lw_), (std::vector<fs::path>{o_ / "A", o_ / "B"}));
}

}  // namespace
}  // namespace ovrel
