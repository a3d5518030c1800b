/*
 * Tests hintergrund_starten, which runs each body of a Hintergrund on its own thread with the app
 * state and the Anwendung, and abgleich_runde, one backup sync cycle. The first two tests use
 * lambdas as bodies; these record what they were given and count down latches, so the test thread
 * waits for every body without joining threads. The last test runs real cycles over fake drives
 * with a fixed test clock and reads what each cycle queued for the companion link. That link is
 * process-wide, so it is stopped and its state forgotten first, and each cycle gets a fresh queue.
 */
#include "app/hintergrund.h"

#include <gtest/gtest.h>

#include <latch>
#include <mutex>

#include "app/einrichten.h"
#include "app/dienste/sicherung_sync_thread.h"
#include "companion/companion_kanal.h"
#include "fake_laufwerke.h"
#include "temp_ordner.h"
#include "app/test_anwendung.h"
#include "test_uhr.h"

namespace ovrel {
namespace {

TEST(Hintergrund, StartsTheWorkersInOrderWithTheStateAndTheJobChannel) {
  test::TempOrdner ordner;
  test::TestAnwendung anwendung;
  std::mutex mutex;
  std::vector<std::string> gestartet;
  // One count per body; the test waits on this instead of joining, and the throwing abgleich
  // counts down before it throws.
  std::latch fertig(3);
  std::shared_ptr<FrameioKanal> empfangen;
  // Holds abgleich back until frameio has recorded itself, so the expected order "frameio",
  // "abgleich" does not depend on how the threads are scheduled.
  std::latch abgleich_darf(1);
  Hintergrund h;
  h.frameio_worker = [&](std::shared_ptr<AppState> app, Anwendung& a, std::shared_ptr<FrameioKanal> kanal) {
    EXPECT_EQ(&a, &anwendung);
    // The worker must get the same channel the app state holds, so jobs sent through the state
    // reach it.
    EXPECT_EQ(app->frameio_auftraege.kopie(), kanal);
    {
      std::lock_guard lock(mutex);
      gestartet.push_back("frameio");
      empfangen = kanal;
    }
    abgleich_darf.count_down();
    fertig.count_down();
  };
  h.abgleich = [&](std::shared_ptr<AppState>, Anwendung&, std::stop_token) {
    abgleich_darf.wait();
    {
      std::lock_guard lock(mutex);
      gestartet.push_back("abgleich");
    }
    fertig.count_down();
    // fertig is already counted down here, so the wait below still ends; the test expects only
    // this thread to end from the exception.
    throw std::runtime_error("a body that throws ends only its own thread");
  };
  h.laufwerke_beobachten = [&](std::shared_ptr<AppState>, Anwendung&, std::stop_token) { fertig.count_down(); };

  auto app = einrichten(ordner / "data", system_umgebung());
  ASSERT_TRUE(app) << app.error();
  hintergrund_starten(*app, anwendung, h);
  fertig.wait();
  EXPECT_EQ(gestartet, (std::vector<std::string>{"frameio", "abgleich"}));
  ASSERT_TRUE(empfangen);
  // A job sent through the received channel must come out of it unchanged.
  EXPECT_TRUE(empfangen->senden(FrameioAuftrag{.titel = "A001"}));
  EXPECT_EQ(empfangen->empfangen()->titel, "A001");
  EXPECT_TRUE(std::filesystem::is_empty(ordner / "data")) << "the start writes no store";
}

TEST(Hintergrund, BodiesNotSetAreThreadsThatEndAtOnce) {
  test::TempOrdner ordner;
  test::TestAnwendung anwendung;
  auto app = einrichten(ordner / "data", system_umgebung());
  ASSERT_TRUE(app);
  hintergrund_starten(*app, anwendung, Hintergrund{});
  // Even with no bodies set, the start gives the app state its job channel.
  EXPECT_TRUE((*app)->frameio_auftraege.kopie());
}

// What reaches the companion link from one sync cycle, in order: the
// synchronisation value of each Abgleich and "mitteilung" for a notification.
std::vector<nlohmann::json> companion_empfangen(CompanionSchlange& schlange) {
  std::vector<nlohmann::json> aus;
  // The loop returns at the first result of warten_bis that is not a CompanionNachricht; messages
  // of other kinds are skipped.
  schlange.schliessen();
  for (;;) {
    auto e = schlange.warten_bis(std::chrono::steady_clock::now());
    auto* n = std::get_if<CompanionNachricht>(&e);
    if (!n) return aus;
    if (auto* a = std::get_if<CompanionNachricht::Abgleich>(&n->inhalt))
      aus.push_back(a->wert);
    else if (std::get_if<CompanionNachricht::Mitteilung>(&n->inhalt))
      aus.push_back("mitteilung");
  }
}

TEST(Hintergrund, TheBackupSyncHandsEachCyclesStateToTheCompanionLink) {
  namespace fs = std::filesystem;
  using std::chrono::seconds;
  test::TempOrdner o;
  test::TestAnwendung anwendung;
  test::FakeLaufwerke lw;
  for (auto d : {"A/Film", "B/Film"}) fs::create_directories(o / d);
  lw.dazu({.wurzel = o / "A", .label = "MAIN", .seriennummer = 0xA, .platte = "8:0"});
  lw.dazu({.wurzel = o / "B", .label = "BACKUP", .seriennummer = 0xB, .platte = "8:16"});
  // A fixed moment for the test clock, so the file times below are set against what the cycle
  // takes as now.
  const auto jetzt = std::chrono::system_clock::time_point{seconds(1'800'000'000)};
  const test::TestUhr uhr{jetzt};
  auto app = std::make_shared<AppState>(o / "daten", Umgebung{&system_dateisystem(), &lw, &uhr});
  {
    auto c = app->config.sperren();
    c->production = "Harbour";
    c->dest_a = o / "A/Film";
    c->backups = {o / "B/Film"};
  }
  app->projekt_offen.setzen(true);
  companion_stoppen();
  companion_stand_vergessen();
  for (auto rel : {"A001/clip.mov", "A001/b.mov"}) {
    auto datei = o.datei(std::string("A/Film/Harbour/") + rel, "bild");
    // Each file on A gets a write time 600 seconds before the test clock's now.
    fs::last_write_time(datei, std::chrono::file_clock::from_sys(jetzt - seconds(600)));
  }
  // The cases below run in order on the same folders, app state and melder, each starting from
  // what the one before left.
  const AbgleichMelder melder = abgleich_melder(app, anwendung);

  struct Fall {
    const char* name;
    std::function<void()> vorher;
    const char* zustand;
    nlohmann::json erwartet;
  };
  const std::vector<Fall> faelle = {
      {"copied", [] {}, "ok", nlohmann::json::parse(R"([{"laeuft": {}}, {"ok": {}}])")},
      {"a conflict", [&] {
         // Same name on both sides with different contents: one conflict, reported as {"_0": 1}.
         o.datei("B/Film/Harbour/A001/z.mov", "x");
         o.datei("A/Film/Harbour/A001/z.mov", "zz");
       },
       "conflict", nlohmann::json::parse(R"([{"laeuft": {}}, "mitteilung", {"konflikt": {"_0": 1}}])")},
      {"an error", [&] {
         fs::remove_all(o / "B/Film/Harbour");
         // A plain file where the backup's production folder belongs makes the cycle fail.
         o.datei("B/Film/Harbour", "not a folder");
       },
       "error", nlohmann::json::parse(R"([{"laeuft": {}}, {"aus": {}}])")},
      // The newest finding stands on the phone, a clean one after a failure too.
      {"the cause gone", [&] { fs::remove(o / "B/Film/Harbour"); }, "ok",
       nlohmann::json::parse(R"([{"laeuft": {}}, {"ok": {}}])")},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    f.vorher();
    // A fresh queue per cycle, set before the cycle and the link stopped after, so
    // companion_empfangen reads only this cycle's messages.
    auto schlange = std::make_shared<CompanionSchlange>();
    companion_kanal_setzen(schlange);
    auto daten = abgleich_runde(*app, melder);
    companion_stoppen();
    ASSERT_TRUE(daten);
    EXPECT_EQ((*daten)["state"], f.zustand);
    EXPECT_EQ(nlohmann::json(companion_empfangen(*schlange)), f.erwartet) << *daten;
  }
  // Four cycles with two events each, plus two notices, give 10.
  EXPECT_EQ(anwendung.aufzeichnung.ereignisse.size(), 10u) << "sync running and its outcome per cycle, and two notices";

  // A skipped cycle tells the page nothing, the phone the state the window
  // shows: a card being handled leaves the last cycle's outcome standing, a
  // backup gone pauses it (off on the phone: no conflict, nothing in sync),
  // and the switch off hides it, which the phone already has.
  const auto uebersprungen = [&](const std::function<void()>& lage) {
    lage();
    auto schlange = std::make_shared<CompanionSchlange>();
    companion_kanal_setzen(schlange);
    EXPECT_EQ(abgleich_runde(*app, melder), std::nullopt);
    companion_stoppen();
    return nlohmann::json(companion_empfangen(*schlange));
  };
  EXPECT_EQ(uebersprungen([&] { app->karten.sperren()->beginnen(o / "CARD", Kartenquelle::Laufwerk); }),
            nlohmann::json::array());
  EXPECT_EQ(uebersprungen([&] { fs::remove_all(o / "B/Film"); }), nlohmann::json::parse(R"([{"aus": {}}])"));
  EXPECT_EQ(uebersprungen([&] { app->config.sperren()->sync = false; }), nlohmann::json::array());
  // Skipped cycles add no window events, so the count stays at 10.
  EXPECT_EQ(anwendung.aufzeichnung.ereignisse.size(), 10u);
}

}  // namespace
}  // namespace ovrel
