/*
 * Tests that the production folder is formed on the main destination and then on each backup in
 * configured order. It checks that neither a production name nor a card folder path can leave its
 * destination, links included. It also checks that freier_ordnername picks a name free on every
 * destination, with blocked characters replaced and the name kept within one 255-byte level.
 */
#include "ordner/produktionsordner.h"

#include <gtest/gtest.h>

#include "temp_ordner.h"

namespace ovrel {
namespace {

using test::TempOrdner;
namespace fs = std::filesystem;

// A Config with fixed destination paths; the tests that use it don't create them.
Config konfig(std::string production) {
  Config c;
  c.production = std::move(production);
  c.dest_a = "/media/A";
  c.backups = {"/media/B", "/media/C"};
  return c;
}

TEST(Produktionsordner, MainThenBackupsInOrder) {
  // The name is trimmed, so "  Townhall 2026 " becomes "Townhall 2026".
  auto c = konfig("  Townhall 2026 ");
  EXPECT_EQ(produktionsordner(c), fs::path("/media/A/Townhall 2026"));
  EXPECT_EQ(sicherungsordner(c), (std::vector<fs::path>{"/media/B/Townhall 2026", "/media/C/Townhall 2026"}));
  // The main folder plus two backups make 3.
  EXPECT_EQ(alle_produktionsordner(c).size(), 3u);
  c.backups.clear();
  EXPECT_TRUE(sicherungsordner(c).empty());
}

TEST(Produktionsordner, NameNeverLeavesTheDestination) {
  // Each of these names, including one with an embedded NUL (a 5-byte string), must become a
  // single level directly below /media/A.
  for (const std::string& name : std::vector<std::string>{"..", ".", "/etc", "../../x", "a\\..\\b", std::string("x\0/..", 5)}) {
    auto p = produktionsordner(konfig(name));
    EXPECT_EQ(p.parent_path(), fs::path("/media/A")) << name;
    EXPECT_TRUE(ist_unterordner(p.filename())) << name;
  }
}

TEST(Kartenordner, OnEveryDestination) {
  auto c = konfig("Townhall");
  auto k = kartenordner(c, fs::path("Ilvy") / "Ilvy_Card 03", system_dateisystem()).value();
  EXPECT_EQ(k.haupt, fs::path("/media/A/Townhall/Ilvy/Ilvy_Card 03"));
  EXPECT_EQ(k.sicherungen, (std::vector<fs::path>{"/media/B/Townhall/Ilvy/Ilvy_Card 03",
                                                  "/media/C/Townhall/Ilvy/Ilvy_Card 03"}));
}

TEST(Kartenordner, RefusesPathsThatLeaveTheProductionFolder) {
  auto c = konfig("Townhall");
  // An empty path, an absolute path, or "." or ".." anywhere is refused with the same message.
  for (const char* ordner : {"", "/abs/x", "../x", "Ilvy/../../x", "./x", "a/./b"}) {
    auto k = kartenordner(c, ordner, system_dateisystem());
    ASSERT_FALSE(k.has_value()) << ordner;
    EXPECT_EQ(k.error(), "Folder " + std::string(ordner) + " lies outside the production folder");
  }
}

// Links are followed. A link leading outside t/B is refused, and the error names the destination
// root t/B.
TEST(Kartenordner, RefusesALinkThatLeadsOutOfTheDestination) {
  TempOrdner t;
  TempOrdner fremd;
  Config c;
  c.production = "Townhall";
  c.dest_a = t / "A";
  c.backups = {t / "B"};
  fs::create_directories(t / "A/Townhall");
  fs::create_directories(t / "B/Townhall");
  EXPECT_TRUE(kartenordner(c, fs::path("Ilvy") / "Ilvy_Card 01", system_dateisystem()).has_value());

  fs::create_directory_symlink(fremd.pfad(), t / "B/Townhall/Ilvy");
  auto k = kartenordner(c, fs::path("Ilvy") / "Ilvy_Card 01", system_dateisystem());
  ASSERT_FALSE(k.has_value());
  EXPECT_EQ(k.error(), "Folder " + (t / "B/Townhall/Ilvy/Ilvy_Card 01").string() + " lies outside " + (t / "B").string());

  // A link that stays on the destination is fine.
  fs::remove(t / "B/Townhall/Ilvy");
  fs::create_directories(t / "B/elsewhere");
  fs::create_directory_symlink(t / "B/elsewhere", t / "B/Townhall/Ilvy");
  EXPECT_TRUE(kartenordner(c, fs::path("Ilvy") / "Ilvy_Card 01", system_dateisystem()).has_value());
}

TEST(FreierOrdnername, FirstNameFreeOnEveryDestination) {
  TempOrdner t;
  std::vector<fs::path> prod{t / "A/P", t / "B/P"};
  // The name must be free on every destination, and a file blocks a name as well as a folder. With
  // "Footage" and "Footage 2" taken on B, "Footage 3" follows.
  EXPECT_EQ(freier_ordnername("Footage", prod, system_dateisystem()), "Footage");
  fs::create_directories(t / "B/P/Footage");
  t.datei("B/P/Footage 2");  // a file of that name counts too
  EXPECT_EQ(freier_ordnername("Footage", prod, system_dateisystem()), "Footage 3");
  // Blocked names and characters change: "D:" gives "D", ".." gives "-" and "/" becomes "-".
  EXPECT_EQ(freier_ordnername("D:", prod, system_dateisystem()), "D");
  EXPECT_EQ(freier_ordnername("..", prod, system_dateisystem()), "-");
  EXPECT_EQ(freier_ordnername("a/b", prod, system_dateisystem()), "a-b");
}

TEST(FreierOrdnername, LongNamesStayWithinOneLevel) {
  TempOrdner t;
  // A taken 255-byte name is shortened so that " 2" still fits within 255 bytes.
  std::string lang(255, 'x');
  fs::create_directories(t / "P" / lang);
  auto frei = freier_ordnername(lang, {t / "P"}, system_dateisystem());
  EXPECT_EQ(frei.size(), 255u);
  EXPECT_TRUE(frei.ends_with(" 2"));
}

}  // namespace
}  // namespace ovrel
