#include "app/dienste/sicherung_sync_thread.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/gekoppeltes_telefon.h"
#include "app/hintergrund.h"
#include "app/karten_sicht.h"
#include "app/test_anwendung.h"
#include "aufzeichnung.h"
#include "fake_laufwerke.h"
#include "mount_fixture.h"
#include "sync/karten_bau.h"
#include "temp_ordner.h"
#include "test_uhr.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const auto jetzt = std::chrono::system_clock::time_point{seconds(1'800'000'000)};

class AbgleichRunde : public ::testing::Test {
 protected:
  AbgleichRunde() {
    for (auto d : {"A/Film", "B/Film"}) fs::create_directories(o_ / d);
    lw_.dazu({.wurzel = o_ / "A", .label = "MAIN", .seriennummer = 0xA, .platte = "8:0"});
    lw_.dazu({.wurzel = o_ / "B", .label = "BACKUP", .seriennummer = 0xB, .platte = "8:16"});
    auto c = app_.config.sperren();
    c->production = " Harbour ";
    c->dest_a = o_ / "A/Film";
    c->backups = {o_ / "B/Film"};
    app_.projekt_offen.setzen(true);
    auto neu = o_.datei("A/Film/Harbour/A001/clip.mov", "bild");
    fs::last_write_time(neu, std::chrono::file_clock::from_sys(jetzt - seconds(600)));
  }
  std::optional<nlohmann::json> runde() {
    AbgleichMelder m{ereignisse_};
    return abgleich_runde(app_, m);
  }
  test::TempOrdner o_;
  test::FakeLaufwerke lw_;
  test::TestUhr uhr_{jetzt};
  AppState app_{o_ / "daten", Umgebung{&system_dateisystem(), &lw_, &uhr_}};
  test::Aufzeichnung ereignisse_;
};

TEST_F(AbgleichRunde, SkippedCyclesSendNothing) {
  struct Fall {
    const char* name;
    std::function<void(Config&)> aendern;
  };
  const std::vector<Fall> faelle = {
      {"no backup", [](Config& c) { c.backups.clear(); }},
      {"switch off", [](Config& c) { c.sync = false; }},
      {"no production (the open project deleted)", [](Config& c) { c.production = "  "; }},
      {"destination check fails", [this](Config& c) { c.backups = {o_ / "B/fehlt"}; }},
      {"a card is running", [this](Config&) { test::karte_setzen(app_, "/media/card"); }},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    Config vorher = app_.config.kopie();
    {
      Config c = vorher;
      f.aendern(c);
      app_.config.setzen(c);
    }
    EXPECT_EQ(runde(), std::nullopt);
    EXPECT_TRUE(ereignisse_.ereignisse.empty());
    EXPECT_FALSE(fs::exists(o_ / "B/Film/Harbour"));
    app_.config.setzen(vorher);
    app_.karten.sperren()->karten.clear();
  }
}

TEST_F(AbgleichRunde, CopiesTheTrimmedProductionAndStopsForACard) {
  auto daten = runde();
  ASSERT_TRUE(daten);
  EXPECT_EQ((*daten)["state"], "ok");
  EXPECT_EQ((*daten)["copied"], 1);
  EXPECT_EQ(test::lesen(o_ / "B/Film/Harbour/A001/clip.mov"), "bild");

  // A card that registers while the cycle runs ends it before the next copy.
  o_.datei("A/Film/Harbour/A002/b.mov", "b");
  fs::last_write_time(o_ / "A/Film/Harbour/A002/b.mov",
                      std::chrono::file_clock::from_sys(jetzt - seconds(600)));
  uhr_.zeit = [this] {
    test::karte_setzen(app_, "/media/card");
    return jetzt;
  };
  daten = runde();
  ASSERT_TRUE(daten);
  EXPECT_EQ((*daten)["copied"], 0);
  EXPECT_FALSE(fs::exists(o_ / "B/Film/Harbour/A002"));
}

// Every outcome of a cycle names the destinations it compared, as the
// settings had them when it began: a backup changed meanwhile (added, or
// removed and added back) is not called in sync by a cycle that didn't
// compare it; the page is told the sync checks.
TEST_F(AbgleichRunde, EveryEventNamesTheDestinationsItCompared) {
  const Config vorher = app_.config.kopie();
  const nlohmann::json ziele = {{"production", " Harbour "},
                                {"dest_a", (o_ / "A/Film").string()},
                                {"backups", {(o_ / "B/Film").string()}}};
  EXPECT_EQ(abgleich_ziele(vorher), ziele);
  // The settings change while the cycle runs: its events still name what it compared.
  fs::create_directories(o_ / "C/Film");
  lw_.dazu({.wurzel = o_ / "C", .label = "BACKUP2", .seriennummer = 0xC, .platte = "8:32"});
  uhr_.zeit = [this] {
    auto c = app_.config.sperren();
    c->backups = {o_ / "B/Film", o_ / "C/Film"};
    return jetzt;
  };
  auto daten = runde();
  ASSERT_TRUE(daten);
  EXPECT_EQ((*daten)["state"], "ok");
  EXPECT_EQ((*daten)["destinations"], ziele);
  std::vector<std::string> zustaende;
  for (const auto& [name, d] : ereignisse_.ereignisse) {
    if (name != "sync") continue;
    zustaende.push_back(d.value("state", ""));
    if (d["state"] == "running") {
      EXPECT_EQ(d["destinations"], ziele) << d;
    }
  }
  EXPECT_EQ(zustaende, (std::vector<std::string>{"running", "checking"}));
  EXPECT_EQ(app_.abgleich_letzter.kopie(), *daten);
  EXPECT_NE(abgleich_ziele(app_.config.kopie()), ziele);
}

// A card that starts before the cycle's first copy into a card folder the
// backup lacks: the window and the paired phone are told the backup is not in
// sync, not "ok", through the program's own melder and companion link.
TEST(AbgleichRundeTelefon, ACycleCutShortBeforeACardFolderIsNotOkInTheWindowOrOnThePhone) {
  test::TempOrdner o;
  for (auto d : {"A/Film", "B/Film", "daten"}) fs::create_directories(o / d);
  test::FakeLaufwerke lw;
  lw.dazu({.wurzel = o / "A", .label = "MAIN", .seriennummer = 0xA, .platte = "8:0"});
  lw.dazu({.wurzel = o / "B", .label = "BACKUP", .seriennummer = 0xB, .platte = "8:16"});
  test::TestUhr uhr{jetzt};
  auto app = std::make_shared<AppState>(o / "daten", Umgebung{&system_dateisystem(), &lw, &uhr});
  {
    auto c = app->config.sperren();
    c->production = "Harbour";
    c->dest_a = o / "A/Film";
    c->backups = {o / "B/Film"};
  }
  app->projekt_offen.setzen(true);
  test::karte_anlegen(o / "A/Film/Harbour/Ilvy/Ilvy_Card 01", {{"A001.mov", "bild"}});
  test::GekoppeltesTelefon telefon(app);
  test::TestAnwendung fenster;
  const AbgleichMelder melder = abgleich_melder(app, fenster);
  const nlohmann::json ok = {{"ok", nlohmann::json::object()}};
  const nlohmann::json nicht_ok = {{"konflikt", {{"_0", 1}}}};

  auto daten = abgleich_runde(*app, melder);
  ASSERT_TRUE(daten);
  EXPECT_EQ((*daten)["state"], "ok");
  EXPECT_EQ(telefon.warten([&](const nlohmann::json& z) { return z["abgleich"] == ok; })["abgleich"], ok);

  // The next card folder the backup lacks; a card registers as the cycle begins.
  test::karte_anlegen(o / "A/Film/Harbour/Ilvy/Ilvy_Card 02", {{"B001.mov", "bild"}});
  uhr.zeit = [&] {
    test::karte_setzen(*app, "/media/card");
    return jetzt;
  };
  daten = abgleich_runde(*app, melder);
  ASSERT_TRUE(daten);
  EXPECT_EQ((*daten)["state"], "incomplete") << *daten;
  EXPECT_EQ((*daten)["incomplete"], nlohmann::json::array({"Ilvy_Card 02 is not on BACKUP yet \u2013 the backup sync "
                                                           "goes on once no card is being copied"}));
  EXPECT_FALSE(fs::exists(o / "B/Film/Harbour/Ilvy/Ilvy_Card 02"));
  const auto& ereignisse = fenster.aufzeichnung.ereignisse;
  ASSERT_FALSE(ereignisse.empty());
  EXPECT_EQ(ereignisse.back(), (std::pair<std::string, nlohmann::json>{"sync", *daten}));
  EXPECT_EQ(telefon.warten([&](const nlohmann::json& z) { return z["abgleich"] == nicht_ok; })["abgleich"], nicht_ok);
}

// A backup drive unmounted with its mount folder left: the cycle copies
// nothing there, not even the production folder; mounted again, it does.
TEST(AbgleichRundeEcht, AnUnmountedBackupGetsNothing) {
  test::TestMount haupt(test::Abbild{.label = "MAIN"});
  ASSERT_TRUE(haupt.ok()) << haupt.fehler();
  test::TestMount backup(test::Abbild{.label = "BACKUP"});
  ASSERT_TRUE(backup.ok()) << backup.fehler();
  test::TempOrdner o;
  const test::TestUhr uhr{jetzt};
  AppState app(o / "daten", test::mit_uhr(uhr));
  {
    auto c = app.config.sperren();
    c->production = "Harbour";
    c->dest_a = haupt.ziel();
    c->backups = {backup.ziel()};
  }
  const fs::path clip = haupt.ziel() / "Harbour/A001/clip.mov";
  fs::create_directories(clip.parent_path());
  { std::ofstream(clip) << "bild"; }
  fs::last_write_time(clip, std::chrono::file_clock::from_sys(jetzt - seconds(600)));
  test::Aufzeichnung ereignisse;
  AbgleichMelder melder{ereignisse};

  ASSERT_TRUE(backup.abhaengen()) << backup.fehler();
  EXPECT_EQ(abgleich_runde(app, melder), std::nullopt);
  EXPECT_TRUE(fs::is_empty(backup.ziel())) << "written onto the system disk";

  ASSERT_TRUE(backup.einhaengen()) << backup.fehler();
  auto daten = abgleich_runde(app, melder);
  ASSERT_TRUE(daten);
  EXPECT_EQ((*daten)["copied"], 1);
  EXPECT_EQ(test::lesen(backup.ziel() / "Harbour/A001/clip.mov"), "bild");
}

}  // namespace
}  // namespace ovrel
