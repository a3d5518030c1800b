#include "app/kartenfluss/laufwerke_beobachten.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "app/befehle/projekt.h"
#include "app/karten_sicht.h"
#include "aufzeichnung.h"
#include "fake_laufwerke.h"
#include "gefilterte_laufwerke.h"
#include "platform/dateisystem_huelle.h"
#include "platform/wanduhr.h"
#include "app/karten_fixture.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using namespace test;
using json = nlohmann::json;
using Ereignisliste = std::vector<std::pair<std::string, json>>;

// The machine's files, but for the folders below `gesperrt`, which the
// system won't let this process write to (a drive mounted read-only).
struct Schreibsperre : DateisystemHuelle {
  Schreibsperre() : DateisystemHuelle(system_dateisystem()) {}
  std::expected<void, std::error_code> schreiben_erlaubt(const fs::path& o) override {
    if (!gesperrt.empty() && pfad_enthaelt(gesperrt, o))
      return std::unexpected(std::make_error_code(std::errc::read_only_file_system));
    return innen().schreiben_erlaubt(o);
  }
  fs::path gesperrt;
};

// A card, a main and a backup drive as fake volumes on real folders, and a
// watcher whose card starter only records.
struct Wache {
  Wache() {
    karte = neu("CARD", 1, true);
    haupt = neu("MAIN", 2, false);
    sicherung = neu("BACKUP", 3, false);
    fs::create_directories(haupt / "Footage");
    fs::create_directories(sicherung / "Footage");
    Config c;
    c.production = "P";
    c.dest_a = haupt / "Footage";
    c.backups = {sicherung / "Footage"};
    app.config.setzen(c);
  }

  fs::path neu(const std::string& label, std::uint32_t seriennummer, bool kamera) {
    fs::path wurzel = ordner / label;
    fs::create_directories(kamera ? wurzel / "DCIM/100MEDIA" : wurzel);
    lw.dazu({.wurzel = wurzel, .label = label, .seriennummer = seriennummer, .platte = "8:" + label});
    return wurzel;
  }
  FakeVolume& volume(const fs::path& wurzel) {
    for (auto& v : lw.volumes)
      if (v.wurzel == wurzel) return v;
    throw std::logic_error("no such volume");
  }
  // Pulls the drive: unlisted, and its folders gone with it.
  void ziehen(const fs::path& wurzel) {
    volume(wurzel).gelistet = false;
    fs::rename(wurzel, fs::path(wurzel).concat(".weg"));
  }
  void stecken(const fs::path& wurzel) {
    fs::rename(fs::path(wurzel).concat(".weg"), wurzel);
    volume(wurzel).gelistet = true;
  }
  // A started card that parked for a destination drive.
  void parkt_fuer_platte(const fs::path& quelle) { app.karten.sperren()->parken(quelle, KartenZustand::wartet_auf_platte); }
  Ereignisliste durchgang() {
    fenster.ereignisse.clear();
    gestartet.clear();
    waechter.durchgang();
    return fenster.ereignisse;
  }

  TempOrdner ordner;
  FakeLaufwerke lw;
  Schreibsperre sperre;
  AppState app{ordner / "daten", Umgebung{&sperre, &lw, &system_wanduhr()}};
  Aufzeichnung fenster;
  std::vector<fs::path> gestartet;
  Laufwerkswaechter waechter{app, fenster, [this](const fs::path& q) { gestartet.push_back(q); }};
  fs::path karte, haupt, sicherung;
};

Ereignisliste laufwerke(bool da) { return {{"laufwerke", {{"da", da}}}}; }

TEST(Laufwerkswaechter, TheFirstPassStartsTheInsertedCardAndASecondChangesNothing) {
  Wache w;
  fs::create_directories(w.haupt / "DCIM");  // looks like a card, but holds the main destination
  EXPECT_EQ(w.durchgang(), laufwerke(true));
  EXPECT_EQ(w.gestartet, std::vector<fs::path>{w.karte});
  EXPECT_TRUE(test::laufend(w.app).contains(w.karte));
  EXPECT_EQ(w.durchgang(), Ereignisliste{});
  EXPECT_TRUE(w.gestartet.empty());
  // A card still running when it is seen again gets no second thread.
  w.ziehen(w.karte);
  w.durchgang();
  w.stecken(w.karte);
  w.durchgang();
  EXPECT_TRUE(w.gestartet.empty());
}

TEST(Laufwerkswaechter, AVolumeIsReadOncePerMountAndACardSwappedUnderTheSameRootIsNew) {
  Wache w;
  std::uint64_t mount = 0;
  for (auto& v : w.lw.volumes) v.mount = ++mount;
  w.durchgang();
  EXPECT_EQ(w.gestartet, std::vector<fs::path>{w.karte});
  w.app.karten.sperren()->beenden(w.karte);  // saved and done
  const int gelesen = w.lw.gelesen[w.karte];
  EXPECT_EQ(w.durchgang(), Ereignisliste{});
  EXPECT_EQ(w.lw.gelesen[w.karte], gelesen);  // the card's device wasn't read again
  EXPECT_TRUE(w.gestartet.empty());

  // Another card at the same root on the same reader, between two passes.
  FakeVolume& v = w.volume(w.karte);
  v.seriennummer = 99;
  v.mount = ++mount;
  w.durchgang();
  EXPECT_EQ(w.gestartet, std::vector<fs::path>{w.karte});
}

// A card mounted again at its root while the run of its earlier mount still
// holds its record: what becomes of that record decides whether it starts.
TEST(Laufwerkswaechter, ACardMountedAgainWhileItsRunEndsStartsOnceThatRunsRecordIsGone) {
  struct Fall {
    const char* was;
    std::function<void(Wache&)> dann;
    bool startet;
    bool laeuft;  // its source has a running record after the pass
  };
  const std::vector<Fall> faelle = {
      {"its run ends", [](Wache& w) { w.app.karten.sperren()->beenden(w.karte); }, true, true},
      {"its run parks for a drive", [](Wache& w) { w.parkt_fuer_platte(w.karte); }, true, true},
      {"another run takes the card up",
       [](Wache& w) {
         auto karten = w.app.karten.sperren();
         karten->beenden(w.karte);
         karten->beginnen(w.karte, Kartenquelle::Laufwerk);
       },
       false, true},
      {"the card is pulled",
       [](Wache& w) {
         w.app.karten.sperren()->beenden(w.karte);
         w.ziehen(w.karte);
       },
       false, false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    Wache w;
    std::uint64_t mount = 0;
    for (auto& v : w.lw.volumes) v.mount = ++mount;
    w.durchgang();
    ASSERT_EQ(w.gestartet, std::vector<fs::path>{w.karte});

    w.volume(w.karte).mount = ++mount;
    EXPECT_EQ(w.durchgang(), (Ereignisliste{{"ejected", {{"volume", "CARD"}}}, {"laufwerke", {{"da", true}}}}));
    EXPECT_TRUE(w.gestartet.empty());
    EXPECT_EQ(w.durchgang(), Ereignisliste{});
    EXPECT_TRUE(w.gestartet.empty());

    f.dann(w);
    w.durchgang();
    EXPECT_EQ(w.gestartet, f.startet ? std::vector<fs::path>{w.karte} : std::vector<fs::path>{});
    EXPECT_EQ(test::laufend(w.app).contains(w.karte), f.laeuft);
    // Started once, or left: no later pass starts it.
    w.app.karten.sperren()->beenden(w.karte);
    for (int i = 0; i < 3; ++i) {
      w.durchgang();
      EXPECT_TRUE(w.gestartet.empty()) << "pass " << i;
    }
  }
}

TEST(Laufwerkswaechter, AMissingBackupParksCardsUntilItReturns) {
  Wache w;
  w.durchgang();
  w.app.karten.sperren()->beenden(w.karte);  // saved and done

  w.ziehen(w.sicherung);
  EXPECT_EQ(w.durchgang(), (Ereignisliste{{"ejected", {{"volume", "BACKUP"}}}, {"laufwerke", {{"da", false}}}}));

  const fs::path zweite = w.neu("B002", 4, true), dritte = w.neu("B003", 5, true);
  EXPECT_EQ(w.durchgang(), laufwerke(false));
  EXPECT_EQ(w.gestartet, (std::vector<fs::path>{zweite, dritte}));
  w.parkt_fuer_platte(zweite);
  w.parkt_fuer_platte(dritte);
  w.ziehen(dritte);  // pulled before the drive came back: forgotten
  EXPECT_EQ(w.durchgang(), (Ereignisliste{{"ejected", {{"volume", "B003"}}}, {"laufwerke", {{"da", false}}}}));
  EXPECT_EQ(test::wartend(w.app, KartenZustand::wartet_auf_platte), std::set<fs::path>{zweite});

  // The backup back, but read-only: the card is started to say so, and parks again.
  w.sperre.gesperrt = w.sicherung;
  w.stecken(w.sicherung);
  EXPECT_EQ(w.durchgang(), laufwerke(true));
  EXPECT_EQ(w.gestartet, std::vector<fs::path>{zweite});
  w.parkt_fuer_platte(zweite);
  EXPECT_EQ(w.durchgang(), Ereignisliste{});
  EXPECT_TRUE(w.gestartet.empty()) << "nothing changed: its tile says it already";
  // Pulled again while read-only: started to say the drive is missing.
  w.ziehen(w.sicherung);
  EXPECT_EQ(w.durchgang(), (Ereignisliste{{"ejected", {{"volume", "BACKUP"}}}, {"laufwerke", {{"da", false}}}}));
  EXPECT_EQ(w.gestartet, std::vector<fs::path>{zweite});
  w.parkt_fuer_platte(zweite);
  w.sperre.gesperrt.clear();

  w.stecken(w.sicherung);
  EXPECT_EQ(w.durchgang(), (Ereignisliste{{"laufwerke", {{"da", true}}}, {"laufwerke", {{"da", true}}}}));
  EXPECT_EQ(w.gestartet, std::vector<fs::path>{zweite});
  EXPECT_TRUE(test::wartend(w.app, KartenZustand::wartet_auf_platte).empty());
  EXPECT_TRUE(test::laufend(w.app).contains(zweite));
}

TEST(Laufwerkswaechter, ParkedCardsStayWhileTheDestinationsFailTheirCheck) {
  Wache w;
  w.durchgang();
  w.parkt_fuer_platte(w.karte);
  auto c = w.app.config.kopie();
  c.kennungen[(w.haupt / "Footage").string()] = "DEADBEEF";  // another drive of the same name
  w.app.config.setzen(c);
  EXPECT_EQ(w.durchgang(), Ereignisliste{});
  EXPECT_EQ(test::wartend(w.app, KartenZustand::wartet_auf_platte), std::set<fs::path>{w.karte});
  c.kennungen.clear();
  w.app.config.setzen(c);
  EXPECT_EQ(w.durchgang(), laufwerke(true));
  EXPECT_EQ(w.gestartet, std::vector<fs::path>{w.karte});
}

// A backup that can't be written holds the cards parked for it, though
// every drive is there; once it can be written, they start. When what they
// wait for changes, they are started again to pass their destination gate,
// which parks them again saying what they wait for now.
TEST(Laufwerkswaechter, ParkedCardsStartOnceTheReadOnlyBackupCanBeWritten) {
  Wache w;
  w.durchgang();
  w.parkt_fuer_platte(w.karte);
  w.sperre.gesperrt = w.sicherung;
  EXPECT_EQ(w.durchgang(), laufwerke(true)) << "the change is told, though no drive came or went";
  EXPECT_EQ(w.gestartet, std::vector<fs::path>{w.karte}) << "its tile says it waits for a drive to turn writable";
  w.parkt_fuer_platte(w.karte);  // as its gate does
  EXPECT_EQ(w.durchgang(), Ereignisliste{});
  EXPECT_TRUE(w.gestartet.empty());
  EXPECT_EQ(test::wartend(w.app, KartenZustand::wartet_auf_platte), std::set<fs::path>{w.karte});
  w.sperre.gesperrt.clear();
  EXPECT_EQ(w.durchgang(), (Ereignisliste{{"laufwerke", {{"da", true}}}, {"laufwerke", {{"da", true}}}}));
  EXPECT_EQ(w.gestartet, std::vector<fs::path>{w.karte});
  EXPECT_TRUE(test::wartend(w.app, KartenZustand::wartet_auf_platte).empty());
}

TEST(Laufwerkswaechter, WithoutDestinationsOnlyChangedDrivesAreReported) {
  Wache w;
  w.app.config.setzen(Config{});
  EXPECT_EQ(w.durchgang(), laufwerke(true));
  EXPECT_EQ(w.gestartet, std::vector<fs::path>{w.karte});  // no destination: every card drive is a candidate
  EXPECT_EQ(w.durchgang(), Ereignisliste{});
  std::ofstream(w.neu("DATA", 9, false) / "notes.txt") << "x";
  EXPECT_EQ(w.durchgang(), laufwerke(true));
  EXPECT_TRUE(w.gestartet.empty());
}

// A volume that holds nothing but what its file system or the system keeps
// there is no card; the user hears once per mount that there is nothing to
// copy on it. One with anything of its own is a data drive and left alone.
TEST(Laufwerkswaechter, AnEmptyVolumeIsSaidOnceToHoldNothingToCopy) {
  struct Fall {
    const char* was;
    std::vector<std::string> ordner, dateien;
    bool leer;
  };
  const std::vector<Fall> faelle = {
      {"nothing at all", {}, {}, true},
      {"lost+found only", {"lost+found"}, {}, true},
      {"the system's folders only", {".Spotlight-V100/Store-V2", "System Volume Information", ".fseventsd"},
       {"System Volume Information/IndexerVolumeGuid", ".Spotlight-V100/Store-V2/x"}, true},
      {"an empty folder of its own", {"lost+found", "Footage"}, {}, false},
      {"a file", {"lost+found"}, {"notes.txt"}, false},
      {"a file in lost+found only", {"lost+found"}, {"lost+found/#12"}, true},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.was);
    Wache w;
    w.durchgang();
    const fs::path wurzel = w.neu("EMPTY_GP", 9, false);
    for (const auto& o : fall.ordner) fs::create_directories(wurzel / o);
    for (const auto& d : fall.dateien) std::ofstream(wurzel / d) << "x";
    Ereignisliste erwartet = laufwerke(true);
    if (fall.leer) erwartet.insert(erwartet.begin(), {"notice", {{"message", "EMPTY_GP holds no files to copy"}}});
    EXPECT_EQ(w.durchgang(), erwartet);
    EXPECT_TRUE(w.gestartet.empty());
    EXPECT_EQ(w.durchgang(), Ereignisliste{});  // once
  }
}

TEST(Laufwerkswaechter, ACardSwappedUnderTheSameRootIsNewAndItsPredecessorsQuestionGoes) {
  Wache w;
  w.durchgang();
  // The first card waits for a name; then another card turns up under the same root.
  w.app.karten.sperren()->parken(w.karte, KartenZustand::wartet_auf_namen, "SN:1");
  w.app.karten.sperren()->karten[w.karte].kachel = "00000000000000c1-1";
  w.volume(w.karte).seriennummer = 77;
  // The page closes its question and drops its tile before the next card's come.
  EXPECT_EQ(w.durchgang(), (Ereignisliste{{"karte_aufgegeben", {{"id", "00000000000000c1-1"}, {"volume", w.karte.string()}}},
                                          {"ejected", {{"volume", "CARD"}}},
                                          {"laufwerke", {{"da", true}}}}));
  EXPECT_EQ(w.gestartet, std::vector<fs::path>{w.karte});
  EXPECT_TRUE(test::namensfragen(w.app).empty());
  EXPECT_TRUE(test::laufend(w.app).contains(w.karte));
}

TEST(Laufwerkswaechter, ACardWaitingForADecisionIsGivenUpWhenPulled) {
  Wache w;
  w.durchgang();
  const fs::path ordner = w.karte / "DCIM";
  test::karte_setzen(w.app, ordner, KartenZustand::wartet_auf_wahl, Kartenquelle::KartenOrdner);
  w.app.karten.sperren()->parken(w.karte, KartenZustand::wartet_auf_wahl);
  w.ziehen(w.karte);
  w.durchgang();
  EXPECT_TRUE(test::laufend(w.app).empty());
  EXPECT_TRUE(test::wartend(w.app, KartenZustand::wartet_auf_wahl).empty());
  EXPECT_TRUE(test::arten(w.app).empty());
}

TEST(Laufwerkswaechter, AFolderWaitingForADriveStartsWhenStillThereAndIsDroppedWhenGone) {
  Wache w;
  w.durchgang();
  w.ziehen(w.sicherung);
  w.durchgang();
  const fs::path da = w.ordner / "Da", weg = w.ordner / "Weg";
  fs::create_directory(da);
  test::karte_setzen(w.app, da, KartenZustand::wartet_auf_platte, Kartenquelle::Ordner);
  test::karte_setzen(w.app, weg, KartenZustand::wartet_auf_platte, Kartenquelle::Ordner);
  w.stecken(w.sicherung);
  w.durchgang();
  EXPECT_EQ(w.gestartet, std::vector<fs::path>{da});
  EXPECT_EQ(test::arten(w.app), (std::map<fs::path, Kartenquelle>{{da, Kartenquelle::Ordner}}));
  EXPECT_TRUE(test::wartend(w.app, KartenZustand::wartet_auf_platte).empty());
}

// A drive of a project ovrel knows is no card, however much its card folders
// look like one, though no destination of the open project lies on it: a
// backup taken out of the project (the card log names card folders on it) or
// a stored project's drive (its production folder is there). A drive where
// all of that is gone is taken for a card as any other.
TEST(Laufwerkswaechter, AKnownProjectsDriveIsNoCard) {
  struct Fall {
    const char* was;
    std::function<void(Wache&, const fs::path&)> lage;
    bool karte;
  };
  const std::vector<Fall> faelle = {
      {"a backup taken out of the project",
       [](Wache& w, const fs::path& alt) {
         fs::create_directories(alt / "Footage/P/Ilvy/Ilvy_Card 01/DCIM/100MEDIA");
         Entry e;
         e.production = "P";
         e.dest_a = (w.haupt / "Footage/P/Ilvy/Ilvy_Card 01").string();
         e.backups = {(alt / "Footage/P/Ilvy/Ilvy_Card 01").string()};
         w.app.entries.setzen({e});
       },
       false},
      {"a backup an older version recorded alone",
       [](Wache& w, const fs::path& alt) {
         fs::create_directories(alt / "Footage/P/Ilvy/Ilvy_Card 01");
         Entry e;
         e.production = "P";
         e.dest_a = (w.haupt / "Footage/P/Ilvy/Ilvy_Card 01").string();
         e.dest_b = (alt / "Footage/P/Ilvy/Ilvy_Card 01").string();
         w.app.entries.setzen({e});
       },
       false},
      {"a backup recorded by a path written with extra separators and dots",
       [](Wache& w, const fs::path& alt) {
         fs::create_directories(alt / "Footage/P/Ilvy/Ilvy_Card 01");
         std::vector<Entry> viele(3000);
         for (std::size_t i = 0; i < viele.size(); ++i) {
           viele[i].production = "P";
           viele[i].started = std::to_string(i);
           viele[i].dest_a = (w.haupt / "Footage/P/Ilvy" / ("Ilvy_Card " + std::to_string(i))).string();
         }
         viele.front().backups = {alt.string() + "//Footage/./P/Ilvy/Ilvy_Card 01/"};
         w.app.entries.setzen(std::move(viele));
       },
       false},
      {"another stored project's drive",
       [](Wache& w, const fs::path& alt) {
         fs::create_directories(alt / "Shoot/Harbour");
         Config c = w.app.config.kopie();
         c.projekte = {{.name = "Harbour", .dest_a = w.haupt / "Shoot", .backups = {alt / "Shoot"}}};
         w.app.config.setzen(c);
       },
       false},
      {"a drive whose project folders are gone",
       [](Wache& w, const fs::path& alt) {
         Entry e;
         e.production = "P";
         e.dest_a = (w.haupt / "Footage/P/Ilvy/Ilvy_Card 01").string();
         e.backups = {(alt / "Footage/P/Ilvy/Ilvy_Card 01").string()};
         w.app.entries.setzen({e});
         Config c = w.app.config.kopie();
         c.projekte = {{.name = "Harbour", .dest_a = alt / "Shoot"}};
         w.app.config.setzen(c);
       },
       true},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.was);
    Wache w;
    const fs::path alt = w.neu("SSD_B", 4, true);
    fall.lage(w, alt);
    w.durchgang();
    std::set<fs::path> gestartet(w.gestartet.begin(), w.gestartet.end());
    std::set<fs::path> erwartet{w.karte};
    if (fall.karte) erwartet.insert(alt);
    EXPECT_EQ(gestartet, erwartet);
  }
}

TEST(LaufwerkeBeobachten, PassesUntilThePauseIsStopped) {
  Wache w;
  Pause pause(std::chrono::hours(1));
  std::vector<fs::path> gestartet;
  std::mutex m;
  std::condition_variable cv;
  std::thread waechter([&] {
    laufwerke_beobachten(w.app, w.fenster, [&](const fs::path& q) {
      std::lock_guard l(m);
      gestartet.push_back(q);
      cv.notify_all();
    }, pause);
  });
  {
    std::unique_lock l(m);
    cv.wait(l, [&] { return !gestartet.empty(); });
  }
  pause.stoppen();  // ends the hour's wait at once
  waechter.join();
  EXPECT_EQ(gestartet, std::vector<fs::path>{w.karte});
  EXPECT_FALSE(pause.warten());
}


// The whole road on real volumes: a loop-mounted card appears, the watcher's
// pass backs it up to two loop-mounted destinations; a destination is
// unmounted, a second card waits for it and starts by itself once it is back.
class WacheAufPlatten : public KartenTest {
 protected:
  WacheAufPlatten() { app = std::make_shared<AppState>(daten.pfad(), test::mit_laufwerken(lw)); }

  GefilterteLaufwerke lw;
  std::mutex threads_mutex;
  std::vector<std::thread> threads;
  std::vector<fs::path> gestartet;  // every source started, in order
  KartenStarter starten = [this](const fs::path& q) {
    std::lock_guard l(threads_mutex);
    gestartet.push_back(q);
    threads.emplace_back([this, q] { karten_thread(*app, fenster, q, hooks); });
  };
  std::size_t starts() {
    std::lock_guard l(threads_mutex);
    return gestartet.size();
  }

  void alle_fertig() {
    std::lock_guard l(threads_mutex);
    for (auto& t : threads) t.join();
    threads.clear();
  }
  void TearDown() override { alle_fertig(); }

  // The events of the watcher's pass and of the card threads it started.
  Ereignisliste durchgang(Laufwerkswaechter& w) {
    fenster.ereignisse.clear();
    w.durchgang();
    alle_fertig();
    return fenster.ereignisse;
  }
};

// The card threads' side of a pass: tile states and `card_id`, repeats as one.
std::vector<std::string> kartenfolge(const Ereignisliste& liste) {
  std::vector<std::string> aus;
  for (const auto& [name, d] : liste) {
    if (name != "card" && name != "card_id") continue;
    std::string eintrag = name == "card" ? d["state"].get<std::string>() : name;
    if (aus.empty() || aus.back() != eintrag) aus.push_back(eintrag);
  }
  return aus;
}

// The watcher's side of a pass.
Ereignisliste waechterfolge(const Ereignisliste& liste) {
  Ereignisliste aus;
  for (const auto& e : liste)
    if (e.first == "ejected" || e.first == "laufwerke") aus.push_back(e);
  return aus;
}

std::vector<json> karten(const Ereignisliste& liste) {
  std::vector<json> aus;
  for (const auto& [name, d] : liste)
    if (name == "card") aus.push_back(d);
  return aus;
}

void pruefen_verifiziert(const fs::path& kartenordner) {
  auto r = ascmhl("verify " + shell_wort(kartenordner.string()));
  EXPECT_EQ(r.status, 0) << kartenordner << ": " << r.text;
}

TEST_F(WacheAufPlatten, InsertedCardIsBackedUpAndADriveWaitIsResumed) {
  kamera_karte();
  name_geben("Ilvy");
  fs::create_directories(haupt.ziel() / "Footage");
  fs::create_directories(backup.ziel() / "Footage");
  app->config.setzen(Config{});
  app->projekt_offen.setzen(false);
  app->bestaetigt.setzen(false);
  Projekt p;
  p.name = "Test";
  p.dest_a = haupt.ziel() / "Footage";
  p.backups = {backup.ziel() / "Footage"};
  ASSERT_TRUE(projekt_anlegen(*app, p, starten));
  ASSERT_TRUE(projekt_bestaetigen(*app, starten));
  lw.sichtbar = {karte.ziel(), haupt.ziel(), backup.ziel()};
  Laufwerkswaechter w(*app, fenster, starten);

  auto erste = durchgang(w);
  EXPECT_EQ(kartenfolge(erste), (std::vector<std::string>{"reading", "card_id", "copying", "done"}));
  EXPECT_EQ(waechterfolge(erste), laufwerke(true));
  EXPECT_EQ(letzte_karte()["volume"], "CARD");
  const fs::path ordner = "Footage/Test/Ilvy/Ilvy_Card 01";
  pruefen_verifiziert(haupt.ziel() / ordner);
  pruefen_verifiziert(backup.ziel() / ordner);
  EXPECT_TRUE(test::laufend(*app).empty());

  ASSERT_EQ(ausfuehren("umount " + shell_wort(backup.ziel().string())).status, 0);
  EXPECT_EQ(durchgang(w), (Ereignisliste{{"ejected", {{"volume", "BACKUP"}}}, {"laufwerke", {{"da", false}}}}));

  TestMount zweite{Abbild{.typ = "ext4", .label = "CARD2", .megabytes = 32}};
  ASSERT_TRUE(zweite.ok()) << zweite.fehler();
  clip_machen(zweite.ziel() / "DCIM/100MEDIA/C0007.MP4");
  tags_setzen(zweite.ziel() / "DCIM/100MEDIA/C0007.MP4", {"-Model=FX6", "-SerialNumber=4012345"});
  lw.sichtbar.insert(zweite.ziel());
  auto wartet = durchgang(w);
  EXPECT_EQ(kartenfolge(wartet), std::vector<std::string>{"error"});
  EXPECT_EQ(waechterfolge(wartet), laufwerke(false));
  const json kachel = karten(wartet).at(0);
  const std::string meldung = kachel["message"];
  EXPECT_TRUE(meldung.starts_with("Waiting – ")) << meldung;
  // The drive to connect is named by its label, recorded when the project was made.
  EXPECT_TRUE(meldung.ends_with(". Connect BACKUP; the card starts by itself.")) << meldung;
  EXPECT_EQ(kachel["volume"], "CARD2");
  EXPECT_EQ(test::wartend(*app, KartenZustand::wartet_auf_platte), std::set<fs::path>{zweite.ziel()});

  ASSERT_EQ(ausfuehren("mount " + backup.geraet() + " " + shell_wort(backup.ziel().string())).status, 0);
  auto weiter = durchgang(w);
  EXPECT_EQ(kartenfolge(weiter), (std::vector<std::string>{"reading", "card_id", "copying", "done"}));
  EXPECT_EQ(waechterfolge(weiter), (Ereignisliste{{"laufwerke", {{"da", true}}}, {"laufwerke", {{"da", true}}}}));
  EXPECT_EQ(letzte_karte()["card_no"], 2);
  pruefen_verifiziert(haupt.ziel() / "Footage/Test/Ilvy/Ilvy_Card 02");
  pruefen_verifiziert(backup.ziel() / "Footage/Test/Ilvy/Ilvy_Card 02");
  EXPECT_TRUE(test::wartend(*app, KartenZustand::wartet_auf_platte).empty());
  EXPECT_TRUE(test::laufend(*app).empty());
}

// A card waiting for a read-only backup whose drive is then unplugged: its
// tile follows the drive, from making it writable to connecting it, and the
// card is saved once the drive is back and writable.
TEST_F(WacheAufPlatten, AWaitingCardsTileFollowsItsDrive) {
  kamera_karte();
  name_geben("Ilvy");
  fs::create_directories(haupt.ziel() / "Footage");
  fs::create_directories(backup.ziel() / "Footage");
  app->config.setzen(Config{});
  app->projekt_offen.setzen(false);
  app->bestaetigt.setzen(false);
  Projekt p;
  p.name = "Test";
  p.dest_a = haupt.ziel() / "Footage";
  p.backups = {backup.ziel() / "Footage"};
  ASSERT_TRUE(projekt_anlegen(*app, p, starten));
  ASSERT_TRUE(projekt_bestaetigen(*app, starten));
  lw.sichtbar = {haupt.ziel(), backup.ziel()};
  Laufwerkswaechter w(*app, fenster, starten);
  durchgang(w);

  ASSERT_EQ(ausfuehren("mount -o remount,ro " + shell_wort(backup.ziel().string())).status, 0);
  durchgang(w);
  lw.sichtbar.insert(karte.ziel());
  const auto wartet = karten(durchgang(w));
  ASSERT_FALSE(wartet.empty());
  EXPECT_NE(wartet.back()["message"].get<std::string>().find("(Read-only file system). Make the drive writable again"),
            std::string::npos)
      << wartet.back();
  EXPECT_EQ(test::wartend(*app, KartenZustand::wartet_auf_platte), std::set<fs::path>{karte.ziel()});

  ASSERT_EQ(ausfuehren("umount " + shell_wort(backup.ziel().string())).status, 0);
  const auto weg = karten(durchgang(w));
  ASSERT_FALSE(weg.empty()) << "the tile still asks to make an unplugged drive writable";
  const std::string meldung = weg.back()["message"];
  EXPECT_TRUE(meldung.ends_with(". Connect BACKUP; the card starts by itself.")) << meldung;
  EXPECT_EQ(meldung.find("writable"), std::string::npos) << meldung;
  EXPECT_EQ(weg.back()["reason"], "drive");
  EXPECT_EQ(test::wartend(*app, KartenZustand::wartet_auf_platte), std::set<fs::path>{karte.ziel()});
  EXPECT_EQ(durchgang(w), Ereignisliste{}) << "nothing changed: the tile is not said again";

  ASSERT_EQ(ausfuehren("mount " + backup.geraet() + " " + shell_wort(backup.ziel().string())).status, 0);
  const auto weiter = durchgang(w);
  ASSERT_FALSE(kartenfolge(weiter).empty());
  EXPECT_EQ(kartenfolge(weiter).back(), "done");
  pruefen_verifiziert(backup.ziel() / "Footage/Test/Ilvy/Ilvy_Card 01");
}

// A card unmounted and mounted again at its folder between two passes (pulled
// and put straight back, or remounted by the system) is a card inserted again.
class KarteWiederEingehaengt : public WacheAufPlatten {
 protected:
  void SetUp() override {
    WacheAufPlatten::SetUp();
    kamera_karte();
    name_geben("Ilvy");
    lw.sichtbar = {karte.ziel(), haupt.ziel(), backup.ziel()};
    erste_mount = lw.mount_nummer(karte.ziel());
  }

  void TearDown() override {
    loslassen();
    WacheAufPlatten::TearDown();
  }

  // Mounts the card again at its folder (unmounting it first when `abhaengen`),
  // as a mount of its own.
  void wieder_einhaengen(bool abhaengen = true) {
    if (abhaengen) {
      ASSERT_TRUE(karte.abhaengen()) << karte.fehler();
    }
    ASSERT_TRUE(karte.einhaengen()) << karte.fehler();
    const auto jetzt = lw.mount_nummer(karte.ziel());
    ASSERT_TRUE(jetzt.has_value());
    ASSERT_NE(jetzt, erste_mount);
  }

  // The card goes as its first copy begins; its run then holds its record, at
  // its failure's notification, until `loslassen`.
  void beim_kopieren_ziehen_und_am_ende_halten() {
    hooks.companion_senden = [this, senden = hooks.companion_senden](const nlohmann::json& k, bool endgueltig) {
      if (k["zustand"] == "copying" && !std::exchange(gezogen, true)) {
        EXPECT_TRUE(karte.abhaengen()) << karte.fehler();
      }
      senden(k, endgueltig);
    };
    hooks.mitteilen = [this, mitteilen = hooks.mitteilen](const std::string& titel, const std::string& text) {
      mitteilen(titel, text);
      if (!titel.ends_with(" failed")) return;
      std::unique_lock l(halt_mutex);
      am_ende = true;
      halt_cv.notify_all();
      halt_cv.wait_for(l, std::chrono::minutes(5), [this] { return los; });
    };
  }
  bool am_ende_abwarten() {
    std::unique_lock l(halt_mutex);
    return halt_cv.wait_for(l, std::chrono::minutes(5), [this] { return am_ende; });
  }
  void loslassen() {
    std::lock_guard l(halt_mutex);
    los = true;
    halt_cv.notify_all();
  }

  // Passes over a card left mounted start nothing and change nothing.
  void bleibt(Laufwerkswaechter& w) {
    const std::size_t vorher = starts();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(durchgang(w), Ereignisliste{}) << "pass " << i;
    EXPECT_EQ(starts(), vorher);
  }

  const Ereignisliste wieder_da{{"ejected", {{"volume", "CARD"}}}, {"laufwerke", {{"da", true}}}};
  const fs::path ordner = haupt.ziel() / "Test/Ilvy/Ilvy_Card 01";
  std::optional<std::uint64_t> erste_mount;
  bool gezogen = false;  // on the card threads, one after the other
  std::mutex halt_mutex;
  std::condition_variable halt_cv;
  bool am_ende = false, los = false;
};

TEST_F(KarteWiederEingehaengt, ACardSavedAndMountedAgainIsStartedAgainAndFoundSaved) {
  Laufwerkswaechter w(*app, fenster, starten);
  EXPECT_EQ(kartenfolge(durchgang(w)), (std::vector<std::string>{"reading", "card_id", "copying", "done"}));
  pruefen_verifiziert(ordner);
  bleibt(w);

  ASSERT_NO_FATAL_FAILURE(wieder_einhaengen());
  const auto zweite = durchgang(w);
  EXPECT_EQ(waechterfolge(zweite), wieder_da);
  EXPECT_EQ(gestartet, (std::vector<fs::path>{karte.ziel(), karte.ziel()}));
  EXPECT_EQ(kartenfolge(zweite), (std::vector<std::string>{"reading", "card_id", "dupe"}));
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].status, Kartenstatus::verifiziert());
  EXPECT_EQ(karten(zweite).back()["message"],
            fmt::format("Already saved on {} \u2192 Ilvy/Ilvy_Card 01", log()[0].finished));
  EXPECT_EQ(karten(zweite).back()["card_no"], 1);
  EXPECT_FALSE(fs::exists(haupt.ziel() / "Test/Ilvy/Ilvy_Card 02"));
  EXPECT_TRUE(test::laufend(*app).empty());
  bleibt(w);
}

TEST_F(KarteWiederEingehaengt, ACardPulledDuringItsCopyAndPutBackResumesOnceItsRunHasEnded) {
  beim_kopieren_ziehen_und_am_ende_halten();
  Laufwerkswaechter w(*app, fenster, starten);
  w.durchgang();
  ASSERT_TRUE(am_ende_abwarten());
  EXPECT_EQ(letzte_karte()["message"], "CARD was removed during the copy \u2013 insert it again to resume");
  EXPECT_EQ(letzte_karte()["reason"], "removed");
  ASSERT_TRUE(test::laufend(*app).contains(karte.ziel()));

  // Put back before the next pass: while its run still ends, no second starts.
  ASSERT_NO_FATAL_FAILURE(wieder_einhaengen(false));
  fenster.ereignisse.clear();
  w.durchgang();
  EXPECT_EQ(fenster.ereignisse, wieder_da);
  for (int i = 0; i < 3; ++i) {
    fenster.ereignisse.clear();
    w.durchgang();
    EXPECT_EQ(fenster.ereignisse, Ereignisliste{}) << "pass " << i;
  }
  EXPECT_EQ(starts(), 1u);

  loslassen();
  alle_fertig();
  EXPECT_TRUE(test::laufend(*app).empty());
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].status.art, Kartenstatus::Art::Fehler);

  // Its record gone, the next pass starts it; it resumes under its number.
  const auto weiter = durchgang(w);
  EXPECT_EQ(waechterfolge(weiter), Ereignisliste{});
  EXPECT_EQ(starts(), 2u);
  const auto kacheln = karten(weiter);
  ASSERT_FALSE(kacheln.empty());
  EXPECT_TRUE(std::ranges::any_of(kacheln, [](const json& k) {
    return k["message"] == "Resuming \u2013 copying and verifying \u2026";
  }));
  EXPECT_EQ(kacheln.back()["state"], "done") << kacheln.back();
  EXPECT_EQ(kacheln.back()["card_no"], 1);
  pruefen_verifiziert(ordner);
  pruefen_verifiziert(backup.ziel() / "Test/Ilvy/Ilvy_Card 01");
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].status, Kartenstatus::verifiziert());
  EXPECT_TRUE(test::laufend(*app).empty());
  bleibt(w);
}

}  // namespace
}  // namespace ovrel
