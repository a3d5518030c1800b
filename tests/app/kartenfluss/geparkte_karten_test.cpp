/*
 * Checks how cards that stop on a question are parked and released again: waiting for a project, a
 * continuation choice, an operator name or a backup disk. The first tests set card states directly
 * through test helpers and then call the release functions and commands. They check which cards
 * start, which stay running and which bookkeeping maps are emptied. ParkTest then runs the real
 * card flow on prepared volumes. Each Parkfall row supplies the setup that makes the card park,
 * the expected state and message, a predicate for where it waits, and the answer that must carry
 * it through to "done".
 */
#include "app/kartenfluss/geparkte_karten.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "app/befehle/einstellungen.h"
#include "app/befehle/kameras.h"
#include "app/karten_sicht.h"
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

// The second wartende_starten call finds no card still waiting, so each of the three is started
// exactly once and f.gestartet keeps three entries in the order A, B, C.
TEST(GeparkteKarten, WartendeStartenTakesEveryWaitingCardOnce) {
  BefehlFixture f;
  for (const char* q : {"/media/A", "/media/B", "/media/C"})
    test::karte_setzen(*f.app, q, KartenZustand::wartet_auf_projekt);
  wartende_starten(*f.app, f.umfeld.karten_starten);
  wartende_starten(*f.app, f.umfeld.karten_starten);
  EXPECT_EQ(f.gestartet, (std::vector<fs::path>{"/media/A", "/media/B", "/media/C"}));
  EXPECT_TRUE(test::wartend(*f.app, KartenZustand::wartet_auf_projekt).empty());
  EXPECT_EQ(test::laufend(*f.app).size(), 3u);
}

// Only the first fortsetzung_waehlen call on CARD starts it. After that CARD no longer waits, and
// OTHER never waited, so both later calls are refused.
TEST(GeparkteKarten, AChoiceStartsOnlyTheCardThatWaitsForIt) {
  BefehlFixture f;
  test::karte_setzen(*f.app, "/media/CARD", KartenZustand::wartet_auf_wahl);
  test::karte_setzen(*f.app, "/media/OTHER");
  EXPECT_EQ(f.rufen("fortsetzung_waehlen", {{"volume", "/media/CARD"}, {"nurNeue", true}}), ok("null"));
  // A double click, and a dialog for a card that doesn't wait for a choice.
  EXPECT_EQ(f.rufen("fortsetzung_waehlen", {{"volume", "/media/CARD"}, {"nurNeue", false}}),
            fehler("CARD is not waiting for this choice"));
  EXPECT_EQ(f.rufen("fortsetzung_waehlen", {{"volume", "/media/OTHER"}, {"nurNeue", false}}),
            fehler("OTHER is not waiting for this choice"));
  EXPECT_EQ(f.gestartet, std::vector<fs::path>{"/media/CARD"});
  // Only the accepted choice is recorded: CARD with nurNeue true.
  EXPECT_EQ(test::antworten(*f.app), (std::map<fs::path, bool>{{"/media/CARD", true}}));
  EXPECT_EQ(test::laufend(*f.app), (Pfade{"/media/CARD", "/media/OTHER"}));
  // A string where a bool is expected fails the call and starts nothing, so f.gestartet stays at
  // one entry.
  EXPECT_EQ(f.rufen("fortsetzung_waehlen", {{"volume", "/media/CARD"}, {"nurNeue", "ja"}}).ok, false);
  EXPECT_EQ(f.gestartet.size(), 1u);
}

// Both kinds of source waiting for a project are dropped, together with their entries in arten.
// The copying card and the card waiting for a disk are left alone.
TEST(GeparkteKarten, LaterGivesUpTheCardsWaitingForAProjectWithTheirKind) {
  BefehlFixture f;
  EXPECT_EQ(f.rufen("projektwahl_abbrechen"), ok("null"));  // none waiting: nothing changes
  test::karte_setzen(*f.app, "/media/A", KartenZustand::wartet_auf_projekt);
  test::karte_setzen(*f.app, "/data/Ordner", KartenZustand::wartet_auf_projekt, Kartenquelle::Ordner);
  test::karte_setzen(*f.app, "/media/COPYING");
  test::karte_setzen(*f.app, "/data/Anderer", KartenZustand::wartet_auf_platte, Kartenquelle::Ordner);
  EXPECT_EQ(f.rufen("projektwahl_abbrechen"), ok("null"));
  EXPECT_TRUE(test::wartend(*f.app, KartenZustand::wartet_auf_projekt).empty());
  EXPECT_EQ(test::laufend(*f.app), Pfade{"/media/COPYING"});
  // Only the card waiting for a disk keeps its kind entry.
  EXPECT_EQ(test::arten(*f.app), (std::map<fs::path, Kartenquelle>{{"/data/Anderer", Kartenquelle::Ordner}}));
  EXPECT_TRUE(f.gestartet.empty());
}

// assign_operator needs both the device key and the volume to match a card waiting for a name.
// Only an accepted name is stored in the registry, and it closes that card's question.
TEST(GeparkteKarten, ANameStartsOnlyTheCardThatAskedForIt) {
  BefehlFixture f;
  test::karte_setzen(*f.app, "/media/CARD", KartenZustand::wartet_auf_namen, Kartenquelle::Laufwerk, "SN:1");
  test::karte_setzen(*f.app, "/media/COPYING");
  // The wrong device, a card that asks nothing: refused, nothing stored.
  EXPECT_EQ(f.rufen("assign_operator", {{"key", "SN:2"}, {"name", "Ilvy"}, {"volume", "/media/CARD"}}),
            fehler("CARD is not waiting for a name"));
  EXPECT_EQ(f.rufen("assign_operator", {{"key", "SN:1"}, {"name", "Ilvy"}, {"volume", "/media/COPYING"}}),
            fehler("COPYING is not waiting for a name"));
  // Neither refused call wrote anything to the registry.
  EXPECT_TRUE(f.app->registry.kopie().operators.empty());
  EXPECT_EQ(f.rufen("assign_operator", {{"key", "SN:1"}, {"name", " "}, {"volume", "/media/CARD"}}),
            fehler("Please enter a name"));
  EXPECT_EQ(test::namensfragen(*f.app).size(), 1u) << "a blank name leaves the question open";
  EXPECT_EQ(f.rufen("assign_operator", {{"key", "SN:1"}, {"name", "Ilvy"}, {"volume", "/media/CARD"}}), ok("null"));
  // The question was closed by the previous call, so a second name for the same card is refused
  // and the first name stays.
  EXPECT_EQ(f.rufen("assign_operator", {{"key", "SN:1"}, {"name", "Max"}, {"volume", "/media/CARD"}}),
            fehler("CARD is not waiting for a name"));
  EXPECT_EQ(f.app->registry.kopie().operators, (decltype(Registry::operators){{"SN:1", "Ilvy"}}));
  EXPECT_TRUE(test::namensfragen(*f.app).empty());
  // The card starts on a thread of its own; it has to be through before the
  // fixture it reports to goes.
  auto gestartet = [&] {
    // f.gestartet is read under the fixture's mutex because the starting thread writes to it.
    std::lock_guard lock(f.mutex);
    return f.gestartet;
  };
  // Polls for up to 500 × 10 ms = 5 s before giving up.
  for (int i = 0; i < 500 && gestartet().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(gestartet(), std::vector<fs::path>{"/media/CARD"});
}

// cancel_assign leaves a copying card untouched. For a card waiting for a name it removes the
// running entry, the name question and the kind entry.
TEST(GeparkteKarten, CancelAssignGivesUpOnlyACardThatWaitsForAName) {
  AppState app("/nirgends", system_umgebung());
  test::karte_setzen(app, "/data/Ordner", KartenZustand::wartet_auf_namen, Kartenquelle::KartenOrdner, "SN:1");
  test::karte_setzen(app, "/media/COPYING");
  cancel_assign(app, "/media/COPYING");  // copying: it keeps its place
  cancel_assign(app, "/data/Ordner");
  EXPECT_EQ(test::laufend(app), Pfade{"/media/COPYING"});
  EXPECT_TRUE(test::namensfragen(app).empty());
  EXPECT_TRUE(test::arten(app).empty());
}

// "/media/CARDS" shares the text prefix of "/media/CARD" but is not below it as a path, so it
// stays parked, as does "/media/X".
TEST(GeparkteKarten, AVanishedVolumeTakesItsParkedCardsAlong) {
  AppState app("/nirgends", system_umgebung());
  test::karte_setzen(app, "/media/CARD", KartenZustand::wartet_auf_projekt);
  test::karte_setzen(app, "/media/CARDS", KartenZustand::wartet_auf_projekt);
  test::karte_setzen(app, "/media/CARD/Clips", KartenZustand::wartet_auf_wahl, Kartenquelle::KartenOrdner);
  test::antwort_setzen(app, "/media/CARD/Clips", true);
  test::karte_setzen(app, "/media/CARD/Ton", KartenZustand::wartet_auf_namen, Kartenquelle::Laufwerk, "SN:1");
  test::karte_setzen(app, "/media/X", KartenZustand::wartet_auf_namen, Kartenquelle::Laufwerk, "SN:2");
  app.karten.sperren()->karten["/media/CARD/Ton"].kachel = "00000000000000f1-4";
  // The cards given up, with their tiles: one read already has its own, the others their source's.
  std::vector<std::pair<fs::path, std::string>> aufgegeben;
  for (const auto& k : geparkte_aufgeben(app, "/media/CARD")) aufgegeben.emplace_back(k.quelle, k.kachel);
  // Sorting makes the comparison independent of the order in which geparkte_aufgeben returns the
  // cards.
  std::ranges::sort(aufgegeben);
  EXPECT_EQ(aufgegeben, (std::vector<std::pair<fs::path, std::string>>{
                            {"/media/CARD", "vol:/media/CARD"},
                            {"/media/CARD/Clips", "vol:/media/CARD/Clips"},
                            {"/media/CARD/Ton", "00000000000000f1-4"}}));
  EXPECT_EQ(test::laufend(app), (Pfade{"/media/CARDS", "/media/X"}));
  EXPECT_EQ(test::wartend(app, KartenZustand::wartet_auf_projekt), Pfade{"/media/CARDS"});
  EXPECT_TRUE(test::wartend(app, KartenZustand::wartet_auf_wahl).empty());
  // The remaining name question belongs to "/media/X".
  EXPECT_EQ(test::namensfragen(app).size(), 1u);
  EXPECT_TRUE(test::arten(app).empty());
  // The stored answer for "/media/CARD/Clips" went away with the card.
  EXPECT_TRUE(test::antworten(app).empty());
}

// The parking table on real volumes: each question parks the card, and its
// answer starts it again through to the green tile.
class ParkTest : public KartenTest {
 public:
  // The rows of the table below reach in.
  using KartenTest::app, KartenTest::karte, KartenTest::haupt, KartenTest::backup, KartenTest::fenster;
  using KartenTest::name_geben, KartenTest::sichern, KartenTest::letzte_karte;

  // The AppState sees volumes through laufwerke, so each test decides what is visible by setting
  // laufwerke.sichtbar.
  ParkTest() { app = std::make_shared<AppState>(daten.pfad(), test::mit_laufwerken(laufwerke)); }

  GefilterteLaufwerke laufwerke;
  std::mutex fertig_mutex;
  std::condition_variable fertig_cv;
  // Counts card flows that ran to their end through starter(); guarded by fertig_mutex and
  // signalled by fertig_cv.
  int fertig = 0;
  std::unique_ptr<Laufwerkswaechter> waechter;

  // A pass of one watcher that lives as long as the test.
  void durchgang() {
    // The watcher is made on the first call and reused, so later passes go through the same
    // instance.
    if (!waechter) waechter = std::make_unique<Laufwerkswaechter>(*app, fenster, starter());
    waechter->durchgang();
  }

  // Runs the card flow on the calling thread, as far as it goes.
  KartenStarter starter() {
    // karten_thread runs to completion before fertig is raised, so warten_auf(n) only wakes once n
    // flows have finished.
    return [this](const fs::path& quelle) {
      karten_thread(*app, fenster, quelle, hooks);
      std::lock_guard l(fertig_mutex);
      ++fertig;
      fertig_cv.notify_all();
    };
  }
  void warten_auf(int n) {
    std::unique_lock l(fertig_mutex);
    // A timeout fails the test after two minutes. Being an ASSERT inside a void helper, it leaves
    // only warten_auf, not the calling test.
    ASSERT_TRUE(fertig_cv.wait_for(l, std::chrono::minutes(2), [&] { return fertig >= n; }));
  }
};

// One row of the parking table; name is also the generated test name and picks the watcher path in
// the test body.
struct Parkfall {
  const char* name;
  std::function<void(ParkTest&)> vorbereiten;
  const char* zustand;
  const char* meldung;  // empty: not checked
  // Whether the parked card is still listed as running.
  bool bleibt_laufend;
  // Tells whether the card is parked in the place this row expects.
  std::function<bool(AppState&, const fs::path&)> geparkt;
  std::function<void(ParkTest&)> antworten;
};

struct ParkTabelleTest : ParkTest, ::testing::WithParamInterface<Parkfall> {};

// Parks the card through the row's setup, checks state, message and parking place, then applies
// the answer and expects "done", no parking and no running card.
TEST_P(ParkTabelleTest, ParksAndTheAnswerStartsItAgain) {
  const Parkfall& fall = GetParam();
  kamera_karte();
  fall.vorbereiten(*this);
  // Drops the events recorded during preparation, which for "decide" include a full save, so the
  // checks below concern only the parking run.
  fenster.ereignisse.clear();
  laufwerke.sichtbar = {karte.ziel(), haupt.ziel(), backup.ziel()};
  // The "drive" row has the watcher find the card; every other row saves the card directly.
  if (std::string(fall.name) == "drive") {
    // The watcher brings the card and it parks for the drive.
    durchgang();
  } else {
    sichern(karte.ziel());
  }
  auto geparkt = letzte_karte();
  EXPECT_EQ(geparkt["state"], fall.zustand) << geparkt;
  // An empty meldung skips the message check.
  if (*fall.meldung) {
    EXPECT_TRUE(geparkt["message"].get<std::string>().starts_with(fall.meldung)) << geparkt;
  }
  // Only the "drive" row expects the card to leave the running set while it waits.
  EXPECT_EQ(test::laufend(*app).contains(karte.ziel()), fall.bleibt_laufend);
  EXPECT_TRUE(fall.geparkt(*app, karte.ziel()));

  fall.antworten(*this);
  EXPECT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_FALSE(fall.geparkt(*app, karte.ziel()));
  EXPECT_TRUE(test::laufend(*app).empty());
}

// Shared predicate for the "project" and "settings" rows, which both park in wartet_auf_projekt.
bool wartet_auf_projekt(AppState& app, const fs::path& q) { return test::wartend(app, KartenZustand::wartet_auf_projekt).contains(q); }

INSTANTIATE_TEST_SUITE_P(
    Alle, ParkTabelleTest,
    ::testing::Values(
        Parkfall{"project", [](ParkTest& t) { t.name_geben("Ilvy"); t.app->projekt_offen.setzen(false); }, "choose",
                 "Choose a project for this card", true, wartet_auf_projekt,
                 [](ParkTest& t) {
                   // With the project open again, wartende_starten runs the parked card through
                   // starter(), which finishes on this thread before the test checks for "done".
                   t.app->projekt_offen.setzen(true);
                   wartende_starten(*t.app, t.starter());
                 }},
        Parkfall{"settings", [](ParkTest& t) { t.name_geben("Ilvy"); t.app->bestaetigt.setzen(false); }, "choose",
                 "Waiting \u2013 confirm the project settings", true, wartet_auf_projekt,
                 [](ParkTest& t) { ASSERT_TRUE(projekt_bestaetigen(*t.app, t.starter())); }},
        Parkfall{"decide",
                 [](ParkTest& t) {
                   t.name_geben("Ilvy");
                   // A first full save must finish before the new clip exists. Only then does the
                   // second save find one file not saved yet and ask.
                   t.sichern(t.karte.ziel());
                   ASSERT_EQ(t.letzte_karte()["state"], "done");
                   clip_machen(t.karte.ziel() / "DCIM/100MEDIA/C0003.MP4");
                 },
                 "decide", "1 new file \u2013 already saved in Ilvy_Card 01", true,
                 [](AppState& app, const fs::path& q) { return test::wartend(app, KartenZustand::wartet_auf_wahl).contains(q); },
                 [](ParkTest& t) {
                   // nurNeue true copies only the clip added after the first save into the next
                   // card folder, as the two checks below show.
                   ASSERT_TRUE(fortsetzung_waehlen(*t.app, t.karte.ziel().string(), true, t.starter()));
                   auto neu = t.haupt.ziel() / "Test/Ilvy/Ilvy_Card 02/DCIM/100MEDIA";
                   EXPECT_TRUE(fs::exists(neu / "C0003.MP4"));
                   EXPECT_FALSE(fs::exists(neu / "C0001.MP4"));
                 }},
        Parkfall{"unknown", [](ParkTest&) {}, "unknown", "", true,
                 [](AppState& app, const fs::path& q) { return test::namensfragen(app).contains(q); },
                 [](ParkTest& t) {
                   // The starter is wrapped to take the volume as a std::string; the card runs on
                   // its own thread, so warten_auf(1) waits for its flow to finish.
                   ASSERT_TRUE(assign_operator(*t.app, "SN:4012345", "Ilvy", t.karte.ziel().string(),
                                               [s = t.starter()](const std::string& v) { s(v); }));
                   t.warten_auf(1);
                 }},
        Parkfall{"drive",
                 [](ParkTest& t) {
                   t.name_geben("Ilvy");
                   // The backup target is a "Footage" folder that does not exist yet on the backup
                   // volume, so the card parks as an error waiting for the disk.
                   auto c = t.app->config.kopie();
                   c.backups = {t.backup.ziel() / "Footage"};
                   t.app->config.setzen(c);
                 },
                 "error", "Waiting \u2013 ", false,
                 [](AppState& app, const fs::path& q) { return test::wartend(app, KartenZustand::wartet_auf_platte).contains(q); },
                 [](ParkTest& t) {
                   // Creating the folder and running another watcher pass lets the parked card
                   // continue and copy to the backup.
                   fs::create_directory(t.backup.ziel() / "Footage");
                   t.durchgang();
                   EXPECT_TRUE(fs::exists(t.backup.ziel() / "Footage/Test/Ilvy/Ilvy_Card 01"));
                 }}),
    [](const ::testing::TestParamInfo<Parkfall>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ovrel
