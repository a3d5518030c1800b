#include "app/befehle/pruefung.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/app_state.h"
#include "app/einrichten.h"
#include "app/gekoppeltes_telefon.h"
#include "aufzeichnung.h"
#include "karte/kachel.h"
#include "karte/karte_melden.h"
#include "log/kartenstand.h"
#include "log/log_datei.h"
#include "mhl/mhl_generation.h"
#include "mount_fixture.h"
#include "sync/karten_bau.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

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
    Entry e;
    e.production = "Harbour";
    e.fingerprint = std::move(fp);
    e.kameramann = name;
    e.card_no = 1;
    e.device = "FX6";
    e.status = Kartenstatus::verifiziert();
    e.started = "2026-12-01 10:00:00";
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
    Entry e;
    e.production = "Harbour";
    e.fingerprint = "00000000000000a1";
    e.kameramann = "Ilvy";
    e.card_no = 1;
    e.files = 2;
    e.status = Kartenstatus::verifiziert();
    e.started = "2026-12-01 10:00:00";
    e.dest_a = (t / "A/Ilvy/Ilvy_Card 01").string();
    e.backups = {ordner};
    ASSERT_TRUE(befund_setzen(e, Befund{ordner, "2026-12-01 11:00:00", 1, 0}));
    app.entries.setzen({e});
    test::Aufzeichnung fenster;
    ganz_eintragen(app, fenster, ordner, f.k, "2026-12-01 12:00:00");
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
  Entry e;
  e.production = "Harbour";
  e.fingerprint = "00000000000000a1";
  e.kameramann = "Ilvy";
  e.card_no = 1;
  e.device = "FX6";
  e.status = Kartenstatus::verifiziert();
  e.started = "2026-12-01 10:00:00";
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

}  // namespace
}  // namespace ovrel
