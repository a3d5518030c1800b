#include "app/kartenfluss/geparkte_karten.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "app/befehle/einstellungen.h"
#include "app/befehle/kameras.h"
#include "app/kartenfluss/laufwerke_beobachten.h"
#include "app/befehle/projekt.h"
#include "app/befehl_fixture.h"
#include "gefilterte_laufwerke.h"
#include "fake_laufwerke.h"
#include "app/karten_fixture.h"

namespace ovrel {
namespace {

using namespace test;

using Pfade = std::set<fs::path>;

TEST(GeparkteKarten, WartendeStartenTakesEveryWaitingCardOnce) {
  BefehlFixture f;
  f.app->warten_auf_projekt.setzen({"/media/A", "/media/B", "/media/C"});
  f.app->laufend.setzen({"/media/A", "/media/B", "/media/C"});
  wartende_starten(*f.app, f.umfeld.karten_starten);
  wartende_starten(*f.app, f.umfeld.karten_starten);
  EXPECT_EQ(f.gestartet, (std::vector<fs::path>{"/media/A", "/media/B", "/media/C"}));
  EXPECT_TRUE(f.app->warten_auf_projekt.kopie().empty());
  EXPECT_EQ(f.app->laufend.kopie().size(), 3u);
}

TEST(GeparkteKarten, AChoiceStartsOnlyTheCardThatWaitsForIt) {
  BefehlFixture f;
  f.app->laufend.setzen({"/media/CARD", "/media/OTHER"});
  f.app->warten_auf_wahl.setzen({"/media/CARD"});
  EXPECT_EQ(f.rufen("fortsetzung_waehlen", {{"volume", "/media/CARD"}, {"nurNeue", true}}), ok("null"));
  // A double click, and a dialog for a card that doesn't wait for a choice.
  EXPECT_EQ(f.rufen("fortsetzung_waehlen", {{"volume", "/media/CARD"}, {"nurNeue", false}}),
            fehler("CARD is not waiting for this choice"));
  EXPECT_EQ(f.rufen("fortsetzung_waehlen", {{"volume", "/media/OTHER"}, {"nurNeue", false}}),
            fehler("OTHER is not waiting for this choice"));
  EXPECT_EQ(f.gestartet, std::vector<fs::path>{"/media/CARD"});
  EXPECT_EQ(f.app->fortsetzung_wahl.kopie(), (std::map<fs::path, bool>{{"/media/CARD", true}}));
  EXPECT_EQ(f.app->laufend.kopie(), (Pfade{"/media/CARD", "/media/OTHER"}));
  EXPECT_EQ(f.rufen("fortsetzung_waehlen", {{"volume", "/media/CARD"}, {"nurNeue", "ja"}}).ok, false);
  EXPECT_EQ(f.gestartet.size(), 1u);
}

TEST(GeparkteKarten, LaterGivesUpTheCardsWaitingForAProjectWithTheirKind) {
  BefehlFixture f;
  EXPECT_EQ(f.rufen("projektwahl_abbrechen"), ok("null"));  // none waiting: nothing changes
  f.app->warten_auf_projekt.setzen({"/media/A", "/data/Ordner"});
  f.app->laufend.setzen({"/media/A", "/data/Ordner", "/media/COPYING"});
  f.app->ordner_quellen.setzen({{"/data/Ordner", Kartenquelle::Ordner}, {"/data/Anderer", Kartenquelle::Ordner}});
  EXPECT_EQ(f.rufen("projektwahl_abbrechen"), ok("null"));
  EXPECT_TRUE(f.app->warten_auf_projekt.kopie().empty());
  EXPECT_EQ(f.app->laufend.kopie(), Pfade{"/media/COPYING"});
  EXPECT_EQ(f.app->ordner_quellen.kopie(), (std::map<fs::path, Kartenquelle>{{"/data/Anderer", Kartenquelle::Ordner}}));
  EXPECT_TRUE(f.gestartet.empty());
}

TEST(GeparkteKarten, ANameStartsOnlyTheCardThatAskedForIt) {
  BefehlFixture f;
  f.app->laufend.setzen({"/media/CARD", "/media/COPYING"});
  f.app->warten_auf_namen.setzen({{"/media/CARD", "SN:1"}});
  // The wrong device, a card that asks nothing: refused, nothing stored.
  EXPECT_EQ(f.rufen("assign_operator", {{"key", "SN:2"}, {"name", "Ilvy"}, {"volume", "/media/CARD"}}),
            fehler("CARD is not waiting for a name"));
  EXPECT_EQ(f.rufen("assign_operator", {{"key", "SN:1"}, {"name", "Ilvy"}, {"volume", "/media/COPYING"}}),
            fehler("COPYING is not waiting for a name"));
  EXPECT_TRUE(f.app->registry.kopie().operators.empty());
  EXPECT_EQ(f.rufen("assign_operator", {{"key", "SN:1"}, {"name", " "}, {"volume", "/media/CARD"}}),
            fehler("Please enter a name"));
  EXPECT_EQ(f.app->warten_auf_namen.kopie().size(), 1u) << "a blank name leaves the question open";
  EXPECT_EQ(f.rufen("assign_operator", {{"key", "SN:1"}, {"name", "Ilvy"}, {"volume", "/media/CARD"}}), ok("null"));
  EXPECT_EQ(f.rufen("assign_operator", {{"key", "SN:1"}, {"name", "Max"}, {"volume", "/media/CARD"}}),
            fehler("CARD is not waiting for a name"));
  EXPECT_EQ(f.app->registry.kopie().operators, (decltype(Registry::operators){{"SN:1", "Ilvy"}}));
  EXPECT_TRUE(f.app->warten_auf_namen.kopie().empty());
  // The card starts on a thread of its own; it has to be through before the
  // fixture it reports to goes.
  auto gestartet = [&] {
    std::lock_guard lock(f.mutex);
    return f.gestartet;
  };
  for (int i = 0; i < 500 && gestartet().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(gestartet(), std::vector<fs::path>{"/media/CARD"});
}

TEST(GeparkteKarten, CancelAssignGivesUpOnlyACardThatWaitsForAName) {
  AppState app("/nirgends", system_umgebung());
  app.laufend.setzen({"/data/Ordner", "/media/COPYING"});
  app.warten_auf_namen.setzen({{"/data/Ordner", "SN:1"}});
  app.ordner_quellen.setzen({{"/data/Ordner", Kartenquelle::KartenOrdner}});
  cancel_assign(app, "/media/COPYING");  // copying: it keeps its place
  cancel_assign(app, "/data/Ordner");
  EXPECT_EQ(app.laufend.kopie(), Pfade{"/media/COPYING"});
  EXPECT_TRUE(app.warten_auf_namen.kopie().empty());
  EXPECT_TRUE(app.ordner_quellen.kopie().empty());
}

TEST(GeparkteKarten, AVanishedVolumeTakesItsParkedCardsAlong) {
  AppState app("/nirgends", system_umgebung());
  app.laufend.setzen({"/media/CARD", "/media/CARD/Clips", "/media/CARD/Ton", "/media/CARDS", "/media/X"});
  app.warten_auf_projekt.setzen({"/media/CARD", "/media/CARDS"});
  app.warten_auf_wahl.setzen({"/media/CARD/Clips"});
  app.warten_auf_namen.setzen({{"/media/CARD/Ton", "SN:1"}, {"/media/X", "SN:2"}});
  app.ordner_quellen.setzen({{"/media/CARD/Clips", Kartenquelle::KartenOrdner}});
  app.fortsetzung_wahl.setzen({{"/media/CARD/Clips", true}});
  geparkte_aufgeben(app, "/media/CARD");
  EXPECT_EQ(app.laufend.kopie(), (Pfade{"/media/CARDS", "/media/X"}));
  EXPECT_EQ(app.warten_auf_projekt.kopie(), Pfade{"/media/CARDS"});
  EXPECT_TRUE(app.warten_auf_wahl.kopie().empty());
  EXPECT_EQ(app.warten_auf_namen.kopie().size(), 1u);
  EXPECT_TRUE(app.ordner_quellen.kopie().empty());
  EXPECT_TRUE(app.fortsetzung_wahl.kopie().empty());
}

// The parking table on real volumes: each question parks the card, and its
// answer starts it again through to the green tile.
class ParkTest : public KartenTest {
 public:
  // The rows of the table below reach in.
  using KartenTest::app, KartenTest::karte, KartenTest::haupt, KartenTest::backup, KartenTest::fenster;
  using KartenTest::name_geben, KartenTest::sichern, KartenTest::letzte_karte;

  ParkTest() { app = std::make_shared<AppState>(daten.pfad(), test::mit_laufwerken(laufwerke)); }

  GefilterteLaufwerke laufwerke;
  std::mutex fertig_mutex;
  std::condition_variable fertig_cv;
  int fertig = 0;
  std::unique_ptr<Laufwerkswaechter> waechter;

  // A pass of one watcher that lives as long as the test.
  void durchgang() {
    if (!waechter) waechter = std::make_unique<Laufwerkswaechter>(*app, fenster, starter());
    waechter->durchgang();
  }

  // Runs the card flow on the calling thread, as far as it goes.
  KartenStarter starter() {
    return [this](const fs::path& quelle) {
      karten_thread(*app, fenster, quelle, hooks);
      std::lock_guard l(fertig_mutex);
      ++fertig;
      fertig_cv.notify_all();
    };
  }
  void warten_auf(int n) {
    std::unique_lock l(fertig_mutex);
    ASSERT_TRUE(fertig_cv.wait_for(l, std::chrono::minutes(2), [&] { return fertig >= n; }));
  }
};

struct Parkfall {
  const char* name;
  std::function<void(ParkTest&)> vorbereiten;
  const char* zustand;
  const char* meldung;  // empty: not checked
  bool bleibt_laufend;
  std::function<bool(AppState&, const fs::path&)> geparkt;
  std::function<void(ParkTest&)> antworten;
};

struct ParkTabelleTest : ParkTest, ::testing::WithParamInterface<Parkfall> {};

TEST_P(ParkTabelleTest, ParksAndTheAnswerStartsItAgain) {
  const Parkfall& fall = GetParam();
  kamera_karte();
  fall.vorbereiten(*this);
  fenster.ereignisse.clear();
  laufwerke.sichtbar = {karte.ziel(), haupt.ziel(), backup.ziel()};
  if (std::string(fall.name) == "drive") {
    // The watcher brings the card and it parks for the drive.
    durchgang();
  } else {
    sichern(karte.ziel());
  }
  auto geparkt = letzte_karte();
  EXPECT_EQ(geparkt["state"], fall.zustand) << geparkt;
  if (*fall.meldung) {
    EXPECT_TRUE(geparkt["message"].get<std::string>().starts_with(fall.meldung)) << geparkt;
  }
  EXPECT_EQ(app->laufend.kopie().contains(karte.ziel()), fall.bleibt_laufend);
  EXPECT_TRUE(fall.geparkt(*app, karte.ziel()));

  fall.antworten(*this);
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_FALSE(fall.geparkt(*app, karte.ziel()));
  EXPECT_TRUE(app->laufend.kopie().empty());
}

bool wartet_auf_projekt(AppState& app, const fs::path& q) { return app.warten_auf_projekt.kopie().contains(q); }

INSTANTIATE_TEST_SUITE_P(
    Alle, ParkTabelleTest,
    ::testing::Values(
        Parkfall{"project", [](ParkTest& t) { t.name_geben("Ilvy"); t.app->projekt_offen.setzen(false); }, "choose",
                 "Choose a project for this card", true, wartet_auf_projekt,
                 [](ParkTest& t) {
                   t.app->projekt_offen.setzen(true);
                   wartende_starten(*t.app, t.starter());
                 }},
        Parkfall{"settings", [](ParkTest& t) { t.name_geben("Ilvy"); t.app->bestaetigt.setzen(false); }, "choose",
                 "Waiting \u2013 confirm the project settings", true, wartet_auf_projekt,
                 [](ParkTest& t) { ASSERT_TRUE(projekt_bestaetigen(*t.app, t.starter())); }},
        Parkfall{"decide",
                 [](ParkTest& t) {
                   t.name_geben("Ilvy");
                   t.sichern(t.karte.ziel());
                   ASSERT_EQ(t.letzte_karte()["state"], "done");
                   clip_machen(t.karte.ziel() / "DCIM/100MEDIA/C0003.MP4");
                 },
                 "decide", "1 new files \u2013 already saved in Ilvy_Card 01", true,
                 [](AppState& app, const fs::path& q) { return app.warten_auf_wahl.kopie().contains(q); },
                 [](ParkTest& t) {
                   ASSERT_TRUE(fortsetzung_waehlen(*t.app, t.karte.ziel().string(), true, t.starter()));
                   auto neu = t.haupt.ziel() / "Test/Ilvy/Ilvy_Card 02/DCIM/100MEDIA";
                   EXPECT_TRUE(fs::exists(neu / "C0003.MP4"));
                   EXPECT_FALSE(fs::exists(neu / "C0001.MP4"));
                 }},
        Parkfall{"unknown", [](ParkTest&) {}, "unknown", "", true,
                 [](AppState& app, const fs::path& q) { return app.warten_auf_namen.kopie().contains(q); },
                 [](ParkTest& t) {
                   ASSERT_TRUE(assign_operator(*t.app, "SN:4012345", "Ilvy", t.karte.ziel().string(),
                                               [s = t.starter()](const std::string& v) { s(v); }));
                   t.warten_auf(1);
                 }},
        Parkfall{"drive",
                 [](ParkTest& t) {
                   t.name_geben("Ilvy");
                   auto c = t.app->config.kopie();
                   c.backups = {t.backup.ziel() / "Footage"};
                   t.app->config.setzen(c);
                 },
                 "error", "Waiting \u2013 ", false,
                 [](AppState& app, const fs::path& q) { return app.warten_auf_platte.kopie().contains(q); },
                 [](ParkTest& t) {
                   fs::create_directory(t.backup.ziel() / "Footage");
                   t.durchgang();
                   EXPECT_TRUE(fs::exists(t.backup.ziel() / "Footage/Test/Ilvy/Ilvy_Card 01"));
                 }}),
    [](const ::testing::TestParamInfo<Parkfall>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ovrel
