/*
 * Tests the project commands as the page calls them, through BefehlFixture::rufen with JSON
 * arguments and comparing each answer with ok or fehler. The app keeps two flags, projekt_offen
 * and bestaetigt: creating or opening sets the first and clears the second, confirming sets the
 * second, and closing or deleting the open project clears both. Creating checks the name and the
 * destination, records the identities of the drives, saves config.json and restarts cards that
 * were waiting for a project. While a card is being backed up, most of these commands are refused.
 * The overview command counts runs from the card log per project.
 */
#include "app/befehle/projekt.h"

#include <gtest/gtest.h>

#include "app/befehl_fixture.h"
#include "app/einrichten.h"
#include "app/karten_sicht.h"
#include "log/log_datei.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::fehler;
using test::ok;

// A fixture with one drive "D0" holding the folder "Projects".
struct ProjektFixture : test::BefehlFixture {
  // The drive is registered with the fixture so the destination check and the drive identity
  // record can find the root.
  ProjektFixture() {
    wurzel = ordner / "D0";
    fs::create_directories(wurzel / "Projects");
    laufwerke.dazu({.wurzel = wurzel, .label = "D0", .seriennummer = 0xABCD, .platte = "8:0"});
  }
  // Builds the projekt_anlegen arguments: the given name with Projects on D0 as the main
  // destination.
  json projekt(std::string name) { return {{"projekt", {{"name", name}, {"dest_a", (wurzel / "Projects").string()}}}}; }
  // The flags as the pair (project open, confirmed).
  std::pair<bool, bool> flags() { return {app->projekt_offen.kopie(), app->bestaetigt.kopie()}; }
  fs::path wurzel;
};

// Builds a card-log run with only the fields the project commands read. bytes defaults to 10.
Entry lauf(std::string production, Kartenstatus status, std::string finished, std::uint64_t bytes = 10) {
  Entry e;
  e.production = std::move(production);
  e.status = std::move(status);
  e.finished = std::move(finished);
  e.bytes = bytes;
  return e;
}

TEST(ProjektBefehle, CreatingConfirmingAndClosingMoveTheTwoFlags) {
  ProjektFixture f;
  test::karte_setzen(*f.app, "/media/CARD", KartenZustand::wartet_auf_projekt);
  // Confirming needs an open project first.
  EXPECT_EQ(f.rufen("projekt_bestaetigen"), fehler("Open a project first"));

  // The name is trimmed to "Harbour", and the empty backup path is dropped, so the project has no
  // backups.
  json p = f.projekt("  Harbour \t");
  p["projekt"]["backups"] = json::array({""});
  ASSERT_EQ(f.rufen("projekt_anlegen", p), ok("null"));
  EXPECT_EQ(f.flags(), std::pair(true, false));
  Config c = f.app->config.kopie();
  EXPECT_EQ(c.production, "Harbour");
  ASSERT_EQ(c.projekte.size(), 1u);
  EXPECT_EQ(c.projekte[0].name, "Harbour");
  EXPECT_TRUE(c.projekte[0].backups.empty());
  // Nineteen characters fit the "YYYY-MM-DD HH:MM:SS" form used for angelegt below.
  EXPECT_EQ(c.projekte[0].angelegt.size(), 19u);
  EXPECT_EQ(c.kennungen.size(), 1u) << "the main drive's identity is recorded";
  EXPECT_EQ(config_laden(f.app->config_pfad(), system_dateisystem()).production, "Harbour") << "config.json is saved";
  // f.gestartet records each card path the commands start again.
  EXPECT_EQ(f.gestartet, std::vector<fs::path>{"/media/CARD"}) << "waiting cards start again";
  EXPECT_TRUE(test::wartend(*f.app, KartenZustand::wartet_auf_projekt).empty());

  // The card is parked again, so confirming can be seen restarting it: a second start.
  f.app->karten.sperren()->parken("/media/CARD", KartenZustand::wartet_auf_projekt);
  ASSERT_EQ(f.rufen("projekt_bestaetigen"), ok("null"));
  EXPECT_EQ(f.flags(), std::pair(true, true));
  EXPECT_EQ(f.gestartet.size(), 2u);
  f.app->karten.sperren()->karten.clear();  // the card is done

  ASSERT_EQ(f.rufen("projekt_oeffnen", {{"name", "Harbour"}}), ok("null"));
  EXPECT_EQ(f.flags(), std::pair(true, false)) << "re-opening asks for confirmation again";

  ASSERT_EQ(f.rufen("projekt_schliessen"), ok("null"));
  EXPECT_EQ(f.flags(), std::pair(false, false));
  EXPECT_EQ(f.app->config.kopie().production, "Harbour") << "closing keeps the settings";
}

// Each bad name is refused with its own message and leaves the config as it was.
TEST(ProjektBefehle, NamesThatCantBeAProjectFolderAreRefused) {
  ProjektFixture f;
  ASSERT_EQ(f.rufen("projekt_anlegen", f.projekt("Harbour")), ok("null"));
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {"   ", "Please name the project"},
      {"a/b", "Please use a name without / or :"},
      {"C:", "Please use a name without / or :"},
      {"..", "\u201c..\u201d can't be a folder name \u2013 please choose another name"},
      {".", "\u201c.\u201d can't be a folder name \u2013 please choose another name"},
      {"Day\n2", "Please use a name without control characters"},
      {std::string("A\0B", 3), "Please use a name without control characters"},
      {" HARBOUR ", "A project named \u201cHARBOUR\u201d already exists"},
  };
  Config vorher = f.app->config.kopie();
  for (const auto& [name, text] : faelle) {
    EXPECT_EQ(f.rufen("projekt_anlegen", f.projekt(name)), fehler(text)) << name;
    EXPECT_EQ(f.app->config.kopie(), vorher);
  }
  EXPECT_EQ(f.rufen("projekt_anlegen", f.projekt("\u00c4pfel")), ok("null"));
  // "Ä" and "ä" differ outside ASCII, so both projects are created.
  EXPECT_EQ(f.rufen("projekt_anlegen", f.projekt("\u00e4pfel")), ok("null")) << "only ASCII letters fold";
  // Opening matches the exact name, so "harbour" finds nothing.
  EXPECT_EQ(f.rufen("projekt_oeffnen", {{"name", "harbour"}}), fehler("Project not found"));
}

TEST(ProjektBefehle, EmptyBackupPathsAreDroppedAndTheOthersKeepTheirOrder) {
  ProjektFixture f;
  for (std::string n : {"D1", "D2"}) {
    fs::create_directories(f.ordner / n / "B");
    // Each extra drive gets its own serial and device, so each gets its own identity.
    f.laufwerke.dazu({.wurzel = f.ordner / n, .label = n, .seriennummer = n == "D1" ? 0xB1u : 0xB2u,
                      .platte = n == "D1" ? "8:16" : "8:32"});
  }
  json p = f.projekt("Harbour");
  p["projekt"]["backups"] = json::array({(f.ordner / "D2/B").string(), "", (f.ordner / "D1/B").string()});
  ASSERT_EQ(f.rufen("projekt_anlegen", p), ok("null"));
  // The empty path is removed, and D2 stays ahead of D1 as given.
  EXPECT_EQ(f.app->config.kopie().projekte.at(0).backups,
            (std::vector<fs::path>{f.ordner / "D2/B", f.ordner / "D1/B"}));
  // Three identities are recorded: the main drive's and one for each backup drive.
  EXPECT_EQ(f.app->config.kopie().kennungen.size(), 3u);
}

TEST(ProjektBefehle, ACreatedProjectMustPassTheDestinationCheck) {
  ProjektFixture f;
  json p = f.projekt("Harbour");
  p["projekt"]["dest_a"] = (f.wurzel / "missing").string();
  // The check fails before anything is stored, so the flags and the project list stay empty.
  EXPECT_EQ(f.rufen("projekt_anlegen", p), fehler((f.wurzel / "missing").string() + " is not reachable"));
  EXPECT_EQ(f.flags(), std::pair(false, false));
  EXPECT_TRUE(f.app->config.kopie().projekte.empty());
}

TEST(ProjektBefehle, WhileACardIsBackedUpOnlyReopeningAndConfirmingWork) {
  ProjektFixture f;
  ASSERT_EQ(f.rufen("projekt_anlegen", f.projekt("Harbour")), ok("null"));
  ASSERT_EQ(f.rufen("projekt_anlegen", f.projekt("Dock")), ok("null"));
  // This card is set without a waiting state and is what blocks the commands. The one waiting for
  // a project does not.
  test::karte_setzen(*f.app, "/media/COPYING");
  test::karte_setzen(*f.app, "/media/WAITING", KartenZustand::wartet_auf_projekt);
  const std::vector<std::pair<std::string, json>> faelle = {
      {"A card is still being backed up \u2013 switch projects when it is done", {{"name", "Harbour"}}},
      {"A card is still being backed up \u2013 create the project when it is done", f.projekt("New")},
      {"A card is still being backed up \u2013 delete the project when it is done", {{"name", "Harbour"}}},
      {"A card is still being backed up \u2013 go to projects when it is done", json::object()},
  };
  // The commands pair with faelle by index, and each refusal names its own action.
  const char* befehle[] = {"projekt_oeffnen", "projekt_anlegen", "projekt_loeschen", "projekt_schliessen"};
  Config vorher = f.app->config.kopie();
  for (std::size_t i = 0; i < faelle.size(); ++i)
    EXPECT_EQ(f.rufen(befehle[i], faelle[i].second), fehler(faelle[i].first)) << befehle[i];
  EXPECT_EQ(f.app->config.kopie(), vorher);
  EXPECT_EQ(f.flags(), std::pair(true, false));
  // Dock, created last, is the project in the settings. Re-opening it is allowed, as is
  // confirming.
  EXPECT_EQ(f.rufen("projekt_oeffnen", {{"name", "Dock"}}), ok("null")) << "the project in the settings";
  EXPECT_EQ(f.rufen("projekt_bestaetigen"), ok("null"));
  EXPECT_EQ(f.flags(), std::pair(true, true));

  f.app->karten.sperren()->karten.clear();
  test::karte_setzen(*f.app, "/media/PARKED", KartenZustand::wartet_auf_projekt);
  // With only a card waiting for a project left, closing is allowed.
  EXPECT_EQ(f.rufen("projekt_schliessen"), ok("null")) << "a card waiting for a project doesn't count";
}

TEST(ProjektBefehle, DeletingTheOpenProjectRemovesItsRunsButNotTheCounters) {
  ProjektFixture f;
  ASSERT_EQ(f.rufen("projekt_anlegen", f.projekt("Harbour")), ok("null"));
  f.app->registry.sperren()->counters["Harbour/Ilvy"] = 4;
  // One run belongs to Harbour and one to Dock, so deleting Harbour must keep exactly one.
  f.app->entries.setzen({lauf("Harbour", Kartenstatus::verifiziert(), "x"), lauf("Dock", Kartenstatus::verifiziert(), "y")});
  EXPECT_EQ(f.rufen("projekt_loeschen", {{"name", "Nope"}}), fehler("Project not found"));
  ASSERT_EQ(f.rufen("projekt_loeschen", {{"name", "Harbour"}}), ok("null"));
  EXPECT_FALSE(f.app->projekt_offen.kopie());
  Config c = f.app->config.kopie();
  EXPECT_EQ(c.production, "");
  EXPECT_TRUE(c.projekte.empty());
  EXPECT_EQ(eintraege_laden(f.app->log_pfad(), system_dateisystem()).size(), 1u) << "log.json keeps only the other production";
  // Counters are kept even though their key names the deleted production.
  EXPECT_EQ(f.app->registry.kopie().counters.at("Harbour/Ilvy"), 4u);

  // Dock exists only in the log, yet opening it adds it to the config's projects.
  ASSERT_EQ(f.rufen("projekt_oeffnen", {{"name", "Dock"}}), ok("null")) << "a project only the log knows";
  EXPECT_EQ(config_laden(f.app->config_pfad(), system_dateisystem()).projekte.at(0).name, "Dock");
}

// The overview also carries each project's recorded drive labels, so the page
// names a drive that isn't connected as the user knows it, and the drives
// that aren't connected. A card a drive check found changed is not counted,
// as the footer doesn't count it, nor one whose copies weren't verified on
// their medium: each is counted apart, and every entry of the card log by its
// standing, for the delete dialog to say what goes with it.
TEST(ProjektBefehle, TheOverviewCountsVerifiedRunsAndSortsByLastUse) {
  ProjektFixture f;
  std::string d = (f.wurzel / "Projects").string();
  std::string g = (f.wurzel / "gone").string();
  std::string h = (f.wurzel / "gone too").string();
  Entry geaendert = lauf("A", Kartenstatus::verifiziert(), "2026-03-01 10:00:00", 1000);
  // This warning text marks the run as changed. It counts under geaendert (1 card, 1000 bytes) and
  // as beanstandet in kartenlog, not as a verified card.
  geaendert.warnung = "Changed since it was saved \u2013 the drive check found 1 file changed in /x";
  Entry ungeprueft = lauf("A", Kartenstatus::verifiziert(), "2026-01-15 10:00:00", 3000);
  // A warning starting with nicht_auf_medium_anfang counts the run as ungeprueft (3000 bytes) and
  // under nicht_auf_medium.
  ungeprueft.warnung = std::string(nicht_auf_medium_anfang) + " on SSD_B";
  {
    auto c = f.app->config.sperren();
    c->production = "B";
    // A's backup "gone too" and B's destination "gone" don't exist, so each appears in its
    // project's fehlen. C and D have no destination and are not reachable, but get no fehlen key.
    c->projekte = {{.name = "A", .dest_a = f.wurzel / "Projects", .backups = {f.wurzel / "gone too"},
                    .angelegt = "2026-01-01 00:00:00"},
                   {.name = "B", .dest_a = f.wurzel / "gone", .angelegt = "2026-03-01 00:00:00",
                    .etiketten = {{g, "SSD \"B\""}}},
                   {.name = "C", .angelegt = ""},
                   {.name = "D", .angelegt = "2026-03-01 00:00:00"}};
  }
  // With the project open, B, the production in the settings, is the one marked aktiv.
  f.app->projekt_offen.setzen(true);
  f.app->entries.setzen({lauf("A", Kartenstatus::verifiziert(), "2026-02-01 10:00:00", 5),
                         lauf("A", Kartenstatus::verifiziert(), "2026-04-01 10:00:00", 7),
                         geaendert,
                         ungeprueft,
                         lauf("A", Kartenstatus::fehler("x"), "2026-09-01 10:00:00", 100),
                         lauf("B", Kartenstatus::fehler("x"), "2026-09-01 10:00:00", 100)});
  // For A, only the two runs verified without a warning count: 2 cards and 5 + 7 = 12 bytes, and
  // the later finish, 2026-04-01, is zuletzt. The failed run of 2026-09-01 appears only in
  // kartenlog. B has no counted run, so its zuletzt falls back to angelegt. The order is by
  // zuletzt, newest first, with C's empty value last, and B comes before D on the same date.
  // kartenlog is left out for projects without runs.
  EXPECT_EQ(f.rufen("projekte"),
            ok(R"([{"name":"A","dest_a":")" + d +
               R"(","backups":[")" + h + R"("],"ordner":"{name}/{name}_Card {card}","karten":2,"bytes":12,"geaendert":1,"geaendert_bytes":1000,"ungeprueft":1,"ungeprueft_bytes":3000,)"
               R"("kartenlog":[{"stand":"verifiziert","karten":2,"bytes":12},{"stand":"nicht_auf_medium","karten":1,"bytes":3000},)"
               R"({"stand":"beanstandet","karten":1,"bytes":1000},{"stand":"fehler","karten":1,"bytes":100}],)"
               R"("zuletzt":"2026-04-01 10:00:00","aktiv":false,"erreichbar":true,"fehlen":[")" + h + R"("]},)"
               R"({"name":"B","dest_a":")" + g +
               R"(","backups":[],"ordner":"{name}/{name}_Card {card}","etiketten":{")" + g + R"(":"SSD \"B\""},"karten":0,"bytes":0,"kartenlog":[{"stand":"fehler","karten":1,"bytes":100}],"zuletzt":"2026-03-01 00:00:00","aktiv":true,"erreichbar":false,"fehlen":[")" + g + R"("]},)"
               R"({"name":"D","dest_a":"","backups":[],"ordner":"{name}/{name}_Card {card}","karten":0,"bytes":0,"zuletzt":"2026-03-01 00:00:00","aktiv":false,"erreichbar":false},)"
               R"({"name":"C","dest_a":"","backups":[],"ordner":"{name}/{name}_Card {card}","karten":0,"bytes":0,"zuletzt":"","aktiv":false,"erreichbar":false}])"));
}

}  // namespace
}  // namespace ovrel
