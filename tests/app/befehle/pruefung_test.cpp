#include "app/befehle/pruefung.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>
#include <tuple>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/befehl_fixture.h"
#include "app/einrichten.h"
#include "app/gekoppeltes_telefon.h"
#include "app/kartenfluss/log_eintragen.h"
#include "ausfallendes_medium.h"
#include "aufzeichnung.h"
#include "karte/kachel.h"
#include "karte/karte_melden.h"
#include "log/kartenstand.h"
#include "log/log_datei.h"
#include "mhl/mhl_generation.h"
#include "mount_fixture.h"
#include "shell.h"
#include "sync/karten_bau.h"
#include "temp_ordner.h"
#include "test_uhr.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Ilvy's Card 01 of "Harbour" from an FX6, verified, saved at 10:00: the
// entry the checks here find, its drives still to be named.
Entry harbour_karte() {
  Entry e;
  e.production = "Harbour";
  e.fingerprint = "00000000000000a1";
  e.kameramann = "Ilvy";
  e.card_no = 1;
  e.device = "FX6";
  e.status = Kartenstatus::verifiziert();
  e.started = "2026-12-01 10:00:00";
  return e;
}

TEST(CheckDrive, RefusalsChangeNothing) {
  test::TempOrdner t;
  t.datei("datei", "x");
  t.datei("Nur Clips/A001/clip.mov", "x");
  t.datei("Clips/ascmhl/.mhl", "x");
  struct Fall {
    std::string pfad;
    std::string fehler;
  };
  const std::vector<Fall> faelle = {
      {(t / "datei").string(), (t / "datei").string() + " is not reachable"},
      {(t / "weg").string(), (t / "weg").string() + " is not reachable"},
      {"", " is not reachable"},
      {(t / "Nur Clips").string(), "No card folders with ASC MHL found here"},
      {(t / "Clips").string(), "No card folders with ASC MHL found here"},
  };
  test::Aufzeichnung e;
  int gestartet = 0;
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.pfad);
    auto r = check_drive(f.pfad, system_umgebung(), Pruefauftrag{e}, [&](auto) { ++gestartet; });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), f.fehler);
  }
  EXPECT_EQ(gestartet, 0);
  EXPECT_TRUE(e.ereignisse.empty());
}

TEST(CheckDrive, NoThreadToBeHad) {
  test::TempOrdner t;
  test::karte_anlegen(t / "A001", {{"a", "1"}});
  test::Aufzeichnung e;
  auto r = check_drive(t.pfad().string(), system_umgebung(), Pruefauftrag{e}, [](auto) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Couldn't start the drive check (")) << r.error();
}

TEST(CheckDrive, TwoCardFoldersOnARealDrive) {
  test::TestMount laufwerk(test::Abbild{.label = "SHUTTLE"});
  ASSERT_TRUE(laufwerk.ok()) << laufwerk.fehler();
  auto p = laufwerk.ziel() / "Harbour";
  test::karte_anlegen(p / "Ilvy/Ilvy_Card 01", {{"DCIM/100CANON/IMG_0001.MP4", std::string(3000, 'a')},
                                                {"DCIM/100CANON/IMG_0002.MP4", std::string(500, 'b')}});
  test::karte_anlegen(p / "Orvik/Orvik_Card 01", {{"CLIPS/A001.MOV", std::string(1234, 'c')}});

  test::Aufzeichnung e;
  std::vector<std::pair<std::string, std::string>> mitteilungen;
  Pruefauftrag u{e};
  u.mitteilen = [&](std::string_view t, std::string_view b) { mitteilungen.emplace_back(t, b); };
  std::vector<std::thread> threads;
  auto r = check_drive(p.string(), system_umgebung(), u, [&](std::function<void()> arbeit) { threads.emplace_back(std::move(arbeit)); });
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(threads.size(), 1u);
  threads[0].join();

  ASSERT_GE(e.ereignisse.size(), 2u);
  EXPECT_EQ(e.ereignisse.front().first, "check");
  EXPECT_EQ(e.ereignisse.front().second,
            (json{{"card", "Ilvy/Ilvy_Card 01"}, {"progress", 0.0}, {"state", "running"}}));
  for (std::size_t i = 0; i + 1 < e.ereignisse.size(); ++i) EXPECT_EQ(e.ereignisse[i].second["state"], "running");
  const json& fertig = e.ereignisse.back().second;
  EXPECT_EQ(fertig["state"], "done");
  EXPECT_EQ(fertig["path"], p.string());
  EXPECT_EQ(fertig["result"]["bytes"], 4734);
  EXPECT_EQ(fertig["result"]["dateien"], 3);
  ASSERT_EQ(fertig["result"]["karten"].size(), 2u);
  EXPECT_EQ(fertig["result"]["karten"][0]["ordner"], "Ilvy/Ilvy_Card 01");
  EXPECT_EQ(fertig["result"]["karten"][0]["ok"], 2);
  EXPECT_EQ(fertig["result"]["karten"][1]["ordner"], "Orvik/Orvik_Card 01");
  EXPECT_EQ(fertig["result"]["karten"][1]["ok"], 1);
  EXPECT_EQ(mitteilungen, (std::vector<std::pair<std::string, std::string>>{
                              {"Drive check: all good", "2 cards · 3 files · 4.7 KB"}}));
  for (auto k : {"Ilvy/Ilvy_Card 01", "Orvik/Orvik_Card 01"}) {
    auto g = mhl_generationen(system_dateisystem(), p / k);
    ASSERT_EQ(g.size(), 2u);
    std::string text = test::lesen(g[1]);
    EXPECT_NE(text.find("<tool version=\"" OVREL_VERSION "\">ovrel</tool>"), std::string::npos);
  }
}

// A copy changed since it was saved: the card's tile and its card-log entry
// say so (the report shows the entry's warning), other cards stay as they were.
TEST(CheckDrive, AChangedCopyMarksItsCardsTileAndEntry) {
  test::TempOrdner t;
  auto p = t / "Harbour";
  test::karte_anlegen(p / "Ilvy/Ilvy_Card 01", {{"A001.MOV", "aaaa"}, {"A002.MOV", "bb"}, {"A003.MOV", "c"}});
  test::karte_anlegen(p / "Orvik/Orvik_Card 01", {{"B001.MOV", "dd"}});
  std::ofstream(p / "Ilvy/Ilvy_Card 01/A001.MOV", std::ios::trunc) << "axaa";
  fs::remove(p / "Ilvy/Ilvy_Card 01/A002.MOV");

  AppState app(t / "daten", system_umgebung());
  fs::create_directories(t / "daten");
  const auto eintrag = [&](std::string fp, std::string name, std::string ordner) {
    Entry e = harbour_karte();
    e.fingerprint = std::move(fp);
    e.kameramann = name;
    e.dest_a = (t / "main" / ordner).string();
    e.backups = {(p / ordner).string()};
    return e;
  };
  app.entries.setzen({eintrag("00000000000000a1", "Ilvy", "Ilvy/Ilvy_Card 01"),
                      eintrag("00000000000000b1", "Orvik", "Orvik/Orvik_Card 01")});
  test::Aufzeichnung e;
  Pruefauftrag u{e};
  u.beanstandet = [&](const fs::path& ordner, const Kartenpruefung& k) { befund_eintragen(app, e, ordner, k); };
  std::vector<std::thread> threads;
  ASSERT_TRUE(check_drive(p.string(), system_umgebung(), u, [&](std::function<void()> a) { threads.emplace_back(std::move(a)); }));
  threads[0].join();
  log_alle_abwarten(std::chrono::seconds(10));

  const std::string text = "Changed since it was saved \u2013 the drive check found 1 file changed and 1 file missing in " +
                           (p / "Ilvy/Ilvy_Card 01").string();
  std::vector<json> karten;
  for (const auto& [name, daten] : e.ereignisse)
    if (name == "card") karten.push_back(daten);
  ASSERT_EQ(karten.size(), 1u);
  // Not run since the start: the finding takes its history tile's place and
  // shows the folder it is about.
  EXPECT_EQ(karten[0]["id"], "log:00000000000000a12026-12-01 10:00:00");
  EXPECT_EQ(karten[0]["folder"], (p / "Ilvy/Ilvy_Card 01").string());
  EXPECT_EQ(karten[0]["state"], "error");
  EXPECT_EQ(karten[0]["reason"], "check");
  EXPECT_EQ(karten[0]["message"], text);
  auto entries = app.entries.kopie();
  ASSERT_EQ(entries.eintraege().size(), 2u);
  for (const Entry& x : entries.eintraege()) {
    EXPECT_EQ(x.status, Kartenstatus::verifiziert());
    EXPECT_EQ(ergebnis_text(x), x.kameramann == "Ilvy" ? text : "Saved and verified") << x.kameramann;
  }
  auto gespeichert = eintraege_laden(t / "daten/log.json", system_dateisystem());
  ASSERT_EQ(gespeichert.size(), 2u);
  EXPECT_EQ(ergebnis_text(gespeichert.back()), text);
}

// Only a check that read every file of the folder from its medium and
// found it unchanged clears that folder's finding: not one whose reads may
// have come from a cache, not one that couldn't read the folder.
TEST(CheckDrive, OnlyACleanCheckFromTheMediumClearsAFinding) {
  test::TempOrdner t;
  fs::create_directories(t / "daten");
  const std::string ordner = (t / "B/Ilvy/Ilvy_Card 01").string();
  struct Fall {
    const char* name;
    Kartenpruefung k;
    bool klar;
  };
  Kartenpruefung sauber, aus_cache, fehler;
  aus_cache.aus_cache = true;
  fehler.fehler = "Folder couldn't be read";
  for (const Fall& f : {Fall{"read from its medium", sauber, true}, Fall{"reads from a cache", aus_cache, false},
                        Fall{"not read", fehler, false}}) {
    SCOPED_TRACE(f.name);
    AppState app(t / "daten", system_umgebung());
    Entry e = harbour_karte();
    e.files = 2;
    e.dest_a = (t / "A/Ilvy/Ilvy_Card 01").string();
    e.backups = {ordner};
    ASSERT_TRUE(befund_setzen(e, Befund{ordner, "2026-12-01 11:00:00", 1, 0}));
    app.entries.setzen({e});
    test::Aufzeichnung fenster;
    ganz_eintragen(app, fenster, ordner, f.k, Pruefbeginn{"2026-12-01 12:00:00", std::nullopt});
    log_alle_abwarten(std::chrono::seconds(10));
    EXPECT_EQ(pruefung_beanstandet(app.entries.kopie()[0]), !f.klar);
    if (f.klar) {
      ASSERT_EQ(fenster.ereignisse.size(), 1u);
      EXPECT_EQ(fenster.ereignisse[0].second["state"], "done") << fenster.ereignisse[0].second;
      EXPECT_EQ(fenster.ereignisse[0].second["id"], "log:00000000000000a12026-12-01 10:00:00");
    } else {
      EXPECT_TRUE(fenster.ereignisse.empty());
    }
  }
}

// A paired phone that shows the card green ("done") learns the drive check's
// finding as the window does: the card's one tile turns red, no second one
// comes beside it.
TEST(CheckDrive, AChangedCopyTurnsThePhonesTileRedToo) {
  test::TempOrdner t;
  auto p = t / "Harbour";
  test::karte_anlegen(p / "Ilvy/Ilvy_Card 01", {{"A001.MOV", "aaaa"}});
  fs::remove(p / "Ilvy/Ilvy_Card 01/A001.MOV");
  fs::create_directories(t / "daten");
  auto app = std::make_shared<AppState>(t / "daten", system_umgebung());
  Entry e = harbour_karte();
  e.dest_a = (p / "Ilvy/Ilvy_Card 01").string();
  app->entries.setzen({eintrag_kopieren(e)});
  // The card ran since the start, on the tile of its record.
  const std::string id = karten_kachel_id(e.fingerprint, 7);
  app->karten.sperren()->lauf_kachel_merken(e, id);
  test::GekoppeltesTelefon telefon(app);
  json letzter;
  const auto phone_kachel = [&](std::string_view zustand) {
    letzter = telefon.warten([&](const json& z) {
      return test::GekoppeltesTelefon::kachel(z, id).value("zustand", "") == zustand;
    });
    return test::GekoppeltesTelefon::kachel(letzter, id);
  };
  // The card's run left its tile green on the phone.
  companion_karte(kachel(karten_daten(Kartenkopf{id, "FX6", "Ilvy", 1, e.fingerprint}, Kachelzustand::done,
                                      "1 file · 4 B · verified on both drives", 1.0),
                         std::chrono::system_clock::now()),
                  true);
  ASSERT_EQ(phone_kachel("done").value("zustand", ""), "done");

  test::Aufzeichnung fenster;
  Pruefauftrag u{fenster};
  u.beanstandet = [&](const fs::path& ordner, const Kartenpruefung& k) { befund_eintragen(*app, fenster, ordner, k); };
  std::vector<std::thread> threads;
  ASSERT_TRUE(check_drive(p.string(), system_umgebung(), u, [&](std::function<void()> a) { threads.emplace_back(std::move(a)); }));
  threads[0].join();
  log_alle_abwarten(std::chrono::seconds(10));

  const std::string text = "Changed since it was saved \u2013 the drive check found 1 file missing in " +
                           (p / "Ilvy/Ilvy_Card 01").string();
  json rot = phone_kachel("error");
  EXPECT_EQ(rot.value("zustand", ""), "error") << telefon.letzter_zustand();
  EXPECT_EQ(rot.value("meldung", ""), text);
  ASSERT_EQ(letzter["kacheln"].size(), 1u) << letzter;
  std::vector<json> karten;
  for (const auto& [name, daten] : fenster.ereignisse)
    if (name == "card") karten.push_back(daten);
  ASSERT_EQ(karten.size(), 1u);
  EXPECT_EQ(karten[0]["state"], "error");
  EXPECT_EQ(karten[0]["id"], id);

  // The file put back and the folder checked again: the phone's tile turns
  // green with the window's, still the one tile.
  std::ofstream(p / "Ilvy/Ilvy_Card 01/A001.MOV", std::ios::binary) << "aaaa";
  u.ganz = [&](const fs::path& ordner, const Kartenpruefung& k) { ganz_eintragen(*app, fenster, ordner, k); };
  ASSERT_TRUE(check_drive(p.string(), system_umgebung(), u, [&](std::function<void()> a) { threads.emplace_back(std::move(a)); }));
  threads[1].join();
  log_alle_abwarten(std::chrono::seconds(10));
  EXPECT_EQ(phone_kachel("single").value("zustand", ""), "single") << telefon.letzter_zustand();
  EXPECT_EQ(letzter["kacheln"].size(), 1u) << letzter;
  EXPECT_FALSE(pruefung_beanstandet(app->entries.kopie()[0]));
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

// The program's shared state with `umgebung`, its commands called as the
// page calls them.
struct Pruefprogramm {
  explicit Pruefprogramm(const Umgebung& umgebung) {
    f.app = std::make_shared<AppState>(f.ordner.pfad(), umgebung);
    f.umfeld.app = f.app;
  }

  // `check_drive` on `pfad`, waited for until its job has ended: its done payload.
  json pruefen(const fs::path& pfad) {
    const Antwort a = f.rufen("check_drive", {{"path", pfad.string()}});
    EXPECT_TRUE(a.ok) << a.json;
    const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (f.app->laufwerkspruefungen > 0 && std::chrono::steady_clock::now() < frist)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(f.app->laufwerkspruefungen, 0u);
    log_alle_abwarten(std::chrono::seconds(10));
    json fertig;
    for (const auto& [name, daten] : f.anwendung.aufzeichnung.ereignisse)
      if (name == "check" && daten.value("state", "") == "done") fertig = daten;
    return fertig;
  }

  Entry eintrag() { return app().entries.kopie().eintraege().at(0); }
  AppState& app() { return *f.app; }

  test::BefehlFixture f;
};

// A verified card of "Harbour" saved to `backup` (and to a main drive that
// isn't checked here).
Entry gesicherte_karte(const fs::path& haupt, const fs::path& backup) {
  Entry e = harbour_karte();
  e.files = 2;
  e.bytes = 6;
  e.dest_a = haupt.string();
  e.backups = {backup.string()};
  return e;
}

// `geraet` mounted at `ort` for the life of the object: another drive at a
// drive's place.
struct AnDerStelle {
  AnDerStelle(const std::string& geraet, const fs::path& ort) : ort(ort) {
    const auto a = test::ausfuehren("mount " + test::shell_wort(geraet) + " " + test::shell_wort(ort.string()));
    ok = a.status == 0;
    fehler = a.text;
  }
  ~AnDerStelle() {
    if (ok) test::ausfuehren("umount " + test::shell_wort(ort.string()));
  }
  fs::path ort;
  bool ok = false;
  std::string fehler;
};

// Two shuttle drives of one label, one at a time at the backup's place. The
// first's copy is changed and checked: red. The second, a file system of
// its own holding a true copy, is checked at the same place: every file
// unchanged, yet the finding of the first drive's copy stays, and the check
// says which drive it read. Once the first is back and its copy restored,
// its own clean check clears the finding. Where the project records the
// first drive for its backup, a check of the second doesn't set a finding
// either.
TEST(CheckDrive, ACheckOfAnotherDriveAtTheSamePlaceLeavesTheFinding) {
  const std::string uuid_1 = "1b1b1b1b-0000-4000-8000-000000000001";
  const std::string uuid_2 = "2b2b2b2b-0000-4000-8000-000000000002";
  for (const bool aufgezeichnet : {false, true}) {
    SCOPED_TRACE(aufgezeichnet ? "the project records the first drive" : "no drive recorded");
    test::TestMount b1(test::Abbild{.label = "SHUTTLE", .uuid = uuid_1});
    test::TestMount b2(test::Abbild{.label = "SHUTTLE", .uuid = uuid_2});
    ASSERT_TRUE(b1.ok()) << b1.fehler();
    ASSERT_TRUE(b2.ok()) << b2.fehler();
    const fs::path ort = b1.ziel();
    const fs::path karte = ort / "Harbour/Ilvy/Ilvy_Card 01";
    test::karte_anlegen(karte, {{"A001.MOV", "aaaa"}, {"A002.MOV", "bb"}});
    fs::copy(ort / "Harbour", b2.ziel() / "Harbour", fs::copy_options::recursive);
    std::ofstream(karte / "A001.MOV", std::ios::trunc) << "axaa";

    Pruefprogramm p(system_umgebung());
    p.app().entries.setzen({gesicherte_karte(p.f.ordner / "main/Harbour/Ilvy/Ilvy_Card 01", karte)});
    if (aufgezeichnet) {
      auto c = p.app().config.sperren();
      c->production = "Harbour";
      c->dest_a = p.f.ordner / "main";
      c->backups = {ort};
      c->dateisysteme[ort.string()] = "uuid:" + uuid_1 + " " + ort.string();
    }
    const std::string befund =
        "Changed since it was saved \u2013 the drive check found 1 file changed in " + karte.string();

    json erster = p.pruefen(ort / "Harbour");
    ASSERT_EQ(erster["result"]["karten"].size(), 1u) << erster;
    EXPECT_EQ(erster["result"]["karten"][0]["laufwerk"], "SHUTTLE (UUID " + uuid_1 + ")");
    EXPECT_EQ(ergebnis_text(p.eintrag()), befund);

    // The first drive unplugged, the second at its place.
    ASSERT_TRUE(b1.abhaengen()) << b1.fehler();
    {
      AnDerStelle zweites(b2.geraet(), ort);
      ASSERT_TRUE(zweites.ok) << zweites.fehler;
      if (aufgezeichnet) {
        // Its copy changed too: that is no finding of the project's copy.
        fs::remove(karte / "A002.MOV");
        json kaputt = p.pruefen(ort / "Harbour");
        EXPECT_EQ(kaputt["result"]["karten"][0]["fehlend"], json::array({"A002.MOV"})) << kaputt;
        EXPECT_EQ(ergebnis_text(p.eintrag()), befund);
        std::ofstream(karte / "A002.MOV", std::ios::binary) << "bb";
      }
      json zweiter = p.pruefen(ort / "Harbour");
      ASSERT_EQ(zweiter["result"]["karten"].size(), 1u) << zweiter;
      EXPECT_EQ(zweiter["result"]["karten"][0]["ok"], 2) << zweiter;
      EXPECT_EQ(zweiter["result"]["karten"][0]["laufwerk"], "SHUTTLE (UUID " + uuid_2 + ")");
      EXPECT_EQ(ergebnis_text(p.eintrag()), befund);
      EXPECT_FALSE(kopien_verifiziert(p.eintrag()));
    }

    // The first drive back, its copy restored: its own clean check clears it.
    ASSERT_TRUE(b1.einhaengen()) << b1.fehler();
    std::ofstream(karte / "A001.MOV", std::ios::trunc) << "aaaa";
    json dritter = p.pruefen(ort / "Harbour");
    EXPECT_EQ(dritter["result"]["karten"][0]["laufwerk"], "SHUTTLE (UUID " + uuid_1 + ")");
    EXPECT_EQ(ergebnis_text(p.eintrag()), "Saved and verified");
  }
}

// The time zone for the life of the object, the one before restored after.
struct Zeitzone {
  explicit Zeitzone(const char* tz) {
    if (const char* alt = std::getenv("TZ")) vorher = alt;
    setzen(tz);
  }
  ~Zeitzone() {
    if (vorher) ::setenv("TZ", vorher->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  static void setzen(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  std::optional<std::string> vorher;
};

// Checks are ordered by the instants they began at, whatever the time zone
// said then. A finding made under the time zone of Tokyo is cleared by a
// clean check after the restore under that of New York, ten minutes later
// though its local time reads fourteen hours earlier; once the clocks went
// back an hour for the winter, a check that began before a later finding
// (its local time reading later) doesn't clear it.
TEST(CheckDrive, ChecksAreOrderedByTheirInstantsNotByLocalTime) {
  test::TempOrdner t;
  const fs::path karte = t / "B/Harbour/Ilvy/Ilvy_Card 01";
  test::karte_anlegen(karte, {{"A001.MOV", "aaaa"}, {"A002.MOV", "bb"}});
  using std::chrono::sys_days;
  using namespace std::chrono_literals;
  test::TestUhr uhr;
  Pruefprogramm p(test::mit_uhr(uhr));
  p.app().entries.setzen({gesicherte_karte(t / "A/Harbour/Ilvy/Ilvy_Card 01", karte)});
  const std::string befund =
      "Changed since it was saved \u2013 the drive check found 1 file changed in " + karte.string();
  Zeitzone zone("JST-9");
  const auto pruefen_um = [&](std::chrono::system_clock::time_point zeit) {
    uhr.zeit = [zeit] { return zeit; };
    return p.pruefen(t / "B/Harbour");
  };

  // 22:16 in Tokyo.
  std::ofstream(karte / "A001.MOV", std::ios::trunc) << "axaa";
  const auto tokio = sys_days{std::chrono::year{2026} / 12 / 17} + 13h + 16min;
  pruefen_um(tokio);
  EXPECT_EQ(ergebnis_text(p.eintrag()), befund);
  EXPECT_EQ(p.eintrag().befunde.at(0).geprueft, "2026-12-17 22:16:00");

  // 08:26 in New York.
  Zeitzone::setzen("EST5EDT,M3.2.0,M11.1.0");
  std::ofstream(karte / "A001.MOV", std::ios::trunc) << "aaaa";
  pruefen_um(tokio + 10min);
  EXPECT_EQ(ergebnis_text(p.eintrag()), "Saved and verified");

  // In Berlin the clocks go back at 03:00 summer time on 25 October. A check
  // that began at 02:50 summer time ends clean after one that began at 02:20
  // winter time, half an hour later, found the copy changed.
  Zeitzone::setzen("CET-1CEST,M3.5.0,M10.5.0/3");
  const auto rueckstellung = sys_days{std::chrono::year{2026} / 10 / 25} + 1h;
  const Pruefbeginn frueher = pruefbeginn(rueckstellung - 10min);
  EXPECT_EQ(frueher.text, "2026-10-25 02:50:00");
  std::ofstream(karte / "A001.MOV", std::ios::trunc) << "axaa";
  pruefen_um(rueckstellung + 20min);
  EXPECT_EQ(p.eintrag().befunde.at(0).geprueft, "2026-10-25 02:20:00");
  Kartenpruefung sauber;
  sauber.dateien = sauber.ok = 2;
  sauber.laufwerk_id = pruef_laufwerk(karte, system_laufwerke()).id;
  ASSERT_EQ(p.eintrag().befunde.at(0).laufwerk, sauber.laufwerk_id);
  test::Aufzeichnung fenster;
  ganz_eintragen(p.app(), fenster, karte, sauber, frueher);
  log_alle_abwarten(std::chrono::seconds(10));
  EXPECT_EQ(ergebnis_text(p.eintrag()), befund);
  // One that began after it does.
  ganz_eintragen(p.app(), fenster, karte, sauber, pruefbeginn(rueckstellung + 30min));
  log_alle_abwarten(std::chrono::seconds(10));
  EXPECT_EQ(ergebnis_text(p.eintrag()), "Saved and verified");
}

// Three saved cards of "Harbour" on the backup drive "BACKUP" (a FUSE
// medium showing `quelle`), with their entries: Ilvy's Card 01 with a copy
// changed since, her Card 02 and Orvik's Card 01 as saved.
struct AufBackup {
  AufBackup() {
    test::karte_anlegen(quelle / "Harbour/Ilvy/Ilvy_Card 01", {{"A001.MOV", "aaaa"}, {"A002.MOV", "bb"}});
    test::karte_anlegen(quelle / "Harbour/Ilvy/Ilvy_Card 02",
                        {{"A001.MOV", "cccc"}, {"A002.MOV", "dd"}, {"A003.MOV", "e"}});
    test::karte_anlegen(quelle / "Harbour/Orvik/Orvik_Card 01", {{"B001.MOV", "ff"}});
  }
  // The entries of the three cards, their backups on `backup`.
  void eintragen(AppState& app, const fs::path& backup) {
    std::vector<Entry> alle;
    for (const auto& [fp, name, nummer] : {std::tuple{"00000000000000a1", "Ilvy", 1u},
                                           std::tuple{"00000000000000a2", "Ilvy", 2u},
                                           std::tuple{"00000000000000b1", "Orvik", 1u}}) {
      const std::string ordner = fmt::format("Harbour/{0}/{0}_Card 0{1}", name, nummer);
      Entry e = gesicherte_karte(quelle / "main" / ordner, backup / ordner);
      e.fingerprint = fp;
      e.kameramann = name;
      e.card_no = nummer;
      alle.push_back(std::move(e));
    }
    app.entries.setzen(std::move(alle));
  }
  test::TempOrdner quelle;
};

std::string ergebnis_von(AppState& app, const std::string& fingerprint) {
  const auto log = app.entries.kopie();
  for (const Entry& e : log.eintraege())
    if (e.fingerprint == fingerprint) return ergebnis_text(e);
  return "no entry " + fingerprint;
}

// The backup pulled while its check reads Ilvy's Card 02: the driver ends
// in the middle of a read, and every later call on the drive fails. The
// card it compared before keeps its finding; the two it didn't read get
// none (an earlier finding stays as it was), and the check says the drive
// went away.
TEST(CheckDrive, ADrivePulledDuringItsCheckRecordsNothingForTheCardsNotRead) {
  AufBackup karten;
  std::ofstream(karten.quelle / "Harbour/Ilvy/Ilvy_Card 01/A001.MOV", std::ios::trunc) << "axaa";
  test::AusfallendesMedium backup(karten.quelle.pfad(), {}, {"Harbour/Ilvy/Ilvy_Card 02/A002.MOV"});
  ASSERT_TRUE(backup.ok()) << backup.fehler();
  const fs::path b = backup.ziel();

  Pruefprogramm p(system_umgebung());
  karten.eintragen(p.app(), b);
  const std::string frueher = "Changed since it was saved \u2013 the drive check found 1 file missing in " +
                              (b / "Harbour/Orvik/Orvik_Card 01").string();
  log_lauf_aendern(p.app(), p.app().entries.kopie().eintraege().at(2), [&](Entry& e) {
    return befund_setzen(e, Befund{(b / "Harbour/Orvik/Orvik_Card 01").string(), "2026-12-01 11:00:00", 0, 1});
  });
  log_alle_abwarten(std::chrono::seconds(10));
  ASSERT_EQ(ergebnis_von(p.app(), "00000000000000b1"), frueher);

  const json fertig = p.pruefen(b / "Harbour");
  EXPECT_TRUE(backup.geendet());
  const json& k = fertig["result"]["karten"];
  ASSERT_EQ(k.size(), 3u) << fertig;
  EXPECT_EQ(k[0]["abweichend"], json::array({"A001.MOV"})) << fertig;
  for (int i : {1, 2}) {
    EXPECT_EQ(k[i]["fehler"], "Not read \u2013 BACKUP went away during the check") << fertig;
    EXPECT_EQ(k[i]["fehlend"], json::array()) << fertig;
    EXPECT_EQ(k[i]["abweichend"], json::array()) << fertig;
    EXPECT_EQ(k[i]["unlesbar"], json::array()) << fertig;
  }
  EXPECT_EQ(fertig["result"]["verloren"],
            json::array({"BACKUP went away during the check; nothing was recorded for the 2 cards not read. "
                         "Connect it and check again."}));

  EXPECT_EQ(ergebnis_von(p.app(), "00000000000000a1"),
            "Changed since it was saved \u2013 the drive check found 1 file changed in " +
                (b / "Harbour/Ilvy/Ilvy_Card 01").string());
  EXPECT_EQ(ergebnis_von(p.app(), "00000000000000a2"), "Saved and verified");
  EXPECT_EQ(ergebnis_von(p.app(), "00000000000000b1"), frueher);
}

// A file whose reads fail with EIO on a drive that stays: a finding of its
// own kind, "couldn't be read", in the check, the tile and the card log,
// never "changed"; the card isn't saved while it stands.
TEST(CheckDrive, AFileThatCantBeReadIsNoChange) {
  AufBackup karten;
  test::AusfallendesMedium backup(karten.quelle.pfad(), {"Harbour/Ilvy/Ilvy_Card 01/A002.MOV"});
  ASSERT_TRUE(backup.ok()) << backup.fehler();
  const fs::path b = backup.ziel();
  Pruefprogramm p(system_umgebung());
  karten.eintragen(p.app(), b);

  const json fertig = p.pruefen(b / "Harbour/Ilvy/Ilvy_Card 01");
  EXPECT_FALSE(backup.geendet());
  ASSERT_EQ(fertig["result"]["karten"].size(), 1u) << fertig;
  const json& k = fertig["result"]["karten"][0];
  EXPECT_EQ(k["unlesbar"], json::array({"A002.MOV"})) << fertig;
  EXPECT_EQ(k["abweichend"], json::array()) << fertig;
  EXPECT_EQ(k["fehlend"], json::array()) << fertig;
  EXPECT_EQ(k["ok"], 1);
  EXPECT_FALSE(fertig["result"].contains("verloren")) << fertig;

  const std::string text = "Couldn't be read back \u2013 the drive check found 1 file that couldn't be read in " +
                           (b / "Harbour/Ilvy/Ilvy_Card 01").string();
  const auto log = p.app().entries.kopie();
  const auto& alle = log.eintraege();
  const auto e_da = std::ranges::find(alle, std::string("00000000000000a1"), &Entry::fingerprint);
  ASSERT_NE(e_da, alle.end());
  const Entry& e = *e_da;
  EXPECT_EQ(ergebnis_text(e), text);
  EXPECT_EQ(kartenstand(e).art, Kartenstand::Art::Beanstandet);
  EXPECT_FALSE(kopien_verifiziert(e));
  json kachel;
  for (const auto& [name, daten] : p.f.anwendung.aufzeichnung.ereignisse)
    if (name == "card") kachel = daten;
  EXPECT_EQ(kachel["state"], "error") << kachel;
  EXPECT_EQ(kachel["message"], text) << kachel;
  // The card log keeps it as it is.
  auto gespeichert = eintraege_laden(p.f.ordner / "log.json", system_dateisystem());
  auto gesichert = std::ranges::find(gespeichert, std::string("00000000000000a1"), &Entry::fingerprint);
  ASSERT_NE(gesichert, gespeichert.end());
  EXPECT_EQ(ergebnis_text(*gesichert), text);
  EXPECT_EQ(gesichert->befunde.at(0).unlesbar, 1u);
}

}  // namespace
}  // namespace ovrel
