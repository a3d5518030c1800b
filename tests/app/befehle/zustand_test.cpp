#include "app/befehle/zustand.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/befehl_fixture.h"
#include "app/einrichten.h"
#include "detect/laufwerke.h"
#include "karte/karten_identitaet.h"
#include "log/log_datei.h"
#include "mount_fixture.h"
#include "shell.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

Entry eintrag(std::string production, std::uint64_t bytes, Kartenstatus status = Kartenstatus::verifiziert()) {
  Entry e;
  e.production = std::move(production);
  e.fingerprint = "00112233445566aa";
  e.bytes = bytes;
  e.status = std::move(status);
  e.started = "2026-05-01 09:00:00";
  e.card_no = 1;
  return e;
}

Entry ordner_eintrag(std::string production, std::uint64_t bytes) {
  Entry e = eintrag(std::move(production), bytes);
  e.card_no = 0;
  return e;
}

TEST(Zustand, TheSnapshotOfAFixtureStateByteForByte) {
  test::BefehlFixture f;
  fs::path haupt = f.ordner / "MAIN";
  fs::create_directories(haupt / "Harbour");
  f.laufwerke.dazu({.wurzel = haupt, .label = "MAIN", .seriennummer = 0x12AB, .platte = "8:0", .frei = 1000});
  {
    auto c = f.app->config.sperren();
    c->production = "Harbour";
    c->dest_a = haupt / "Harbour";
    c->dest_b = "/never/written";
    c->notifications = true;
  }
  f.app->registry.sperren()->operators = {{"SN:1", "Ilvy"}, {"SN:2", "Bo"}, {"SN:3", "Ilvy"}, {"SN:4", "anna"}};
  std::vector<Entry> log = {eintrag("Harbour", 300), eintrag("Other", 999), eintrag("Harbour", 100)};
  log[0].clips = {Clip{.name = "A001.mov", .dauer = 2.5, .codec = "ProRes"}};
  f.app->entries.setzen(log);
  f.app->projekt_offen.setzen(true);
  f.ordner.datei("frameio.json", R"({"access_token":"t","refresh_token":"r","laeuft_ab":1,"account_id":"a",)"
                                 R"("name":"Crew","projekt_id":"p1","projekt_name":"Dailies","root_folder_id":"r1"})");

  // The page's entries come without their clip lists.
  std::string entries;
  entry_json_seite(entries, log[0]);
  entries += ',';
  entry_json_seite(entries, log[2]);
  EXPECT_EQ(entries.find("\"clips\""), std::string::npos);
  std::string pfad = (haupt / "Harbour").string();
  const std::string liste = "[" + entries + "]";
  // The stand names the card log's content; what it is doesn't matter here.
  const auto antwort = f.rufen("get_state");
  const std::string stand = nlohmann::json::parse(antwort.json).value("entries_stand", "");
  EXPECT_FALSE(stand.empty());
  std::string erwartet =
      R"({"version":"0.57.0","config":{"production":"Harbour","dest_a":")" + pfad +
      R"(","backups":[],"final_cut":false,"sync":true,"notifications":true,"schnitt_xml":false,"ton_sync":true,)"
      R"("frameio":false,"auswerfen":false,"sha256":false,"pruefsummen":[],"companion":false,"benennung":"operator",)"
      R"("projekte":[],"ordner":"{name}/{name}_Card {card}","kennungen":{},"bericht_logo":"","bericht_notiz":""},)"
      R"("config_error":null,"platte_fremd":false,"namen":{")" + pfad + R"(":"MAIN"},"platte_fehlt":null,)"
      R"("entries_stand":")" + stand + R"(","entries":)" + liste +
      R"(,"operators":["Bo","Ilvy","anna"],"platz":{"platten":[{"name":"MAIN","frei":1000}],"karte":200,)"
      R"("karten":5,"engpass":"MAIN"},"frameio":{"eingerichtet":false,"verbunden":true,"name":"Crew",)"
      R"("projekt_id":"p1","projekt_name":"Dailies"},"sync":null,"projekt_offen":true,"bestaetigt":false,)"
      R"("plattform":"linux",)"
      R"("beiseite_gelegt":[],"kartenlog_fehler":null,"registry_fehler":null})";
  EXPECT_EQ(antwort, test::ok(erwartet));
}

TEST(Zustand, OneRunsClipsOnRequest) {
  test::BefehlFixture f;
  std::vector<Entry> log = {eintrag("Harbour", 300), eintrag("Other", 999)};
  log[0].clips = {Clip{.name = "A001.mov", .dauer = 2.5, .codec = "ProRes", .vorschau = "0000.jpg"}};
  log[1].started = "2026-05-02 09:00:00";
  f.app->entries.setzen(log);
  const nlohmann::json harbour = {{"production", "Harbour"}, {"fingerprint", "00112233445566aa"},
                                  {"started", "2026-05-01 09:00:00"}};
  EXPECT_EQ(f.rufen("eintrag_clips", harbour),
            test::ok(R"([{"name":"A001.mov","dauer":2.5,"breite":0,"hoehe":0,"fps":0.0,"codec":"ProRes",)"
                     R"("timecode":"","vorschau":"0000.jpg","sync":""}])"));
  nlohmann::json other = harbour;
  other["production"] = "Other";
  EXPECT_EQ(f.rufen("eintrag_clips", other), test::fehler("Card run not found")) << "production, fingerprint and start must all match";
  other["started"] = "2026-05-02 09:00:00";
  EXPECT_EQ(f.rufen("eintrag_clips", other), test::ok("[]"));
}

// An unplugged main drive leaves its mount folder on the drive below, and
// another drive may sit at its place: neither is measured for the forecast.
TEST(Zustand, NoForecastWhileTheProjectsDriveIsNotThere) {
  for (const bool fremd : {false, true}) {
    SCOPED_TRACE(fremd ? "another drive at its place" : "unplugged");
    test::BefehlFixture f;
    const fs::path haupt = f.ordner / "mnt/MAIN";
    fs::create_directories(haupt / "Harbour");
    f.laufwerke.dazu({.wurzel = f.ordner / "mnt", .label = "mnt", .seriennummer = 0xD, .platte = "8:32", .frei = 9000});
    f.laufwerke.dazu({.wurzel = haupt, .label = "MAIN", .seriennummer = 0x12AB, .platte = "8:0", .frei = 1000});
    {
      auto c = f.app->config.sperren();
      c->production = "Harbour";
      c->dest_a = haupt;
      if (auto k = laufwerk_kennung_ordner(haupt, f.laufwerke, system_dateisystem())) c->kennungen[haupt.string()] = *k;
      if (auto d = dateisystem_ordner(haupt, f.laufwerke, system_dateisystem())) c->dateisysteme[haupt.string()] = *d;
    }
    f.app->projekt_offen.setzen(true);
    auto vorher = nlohmann::json::parse(f.rufen("get_state").json);
    ASSERT_EQ(vorher["platz"]["platten"], nlohmann::json::parse(R"([{"name":"MAIN","frei":1000}])"));
    if (fremd) {
      f.laufwerke.volumes.back().seriennummer = 0xE;
      f.laufwerke.volumes.back().fs_id = "uuid:e";
    } else {
      f.laufwerke.volumes.pop_back();
    }
    auto j = nlohmann::json::parse(f.rufen("get_state").json);
    EXPECT_FALSE(j["config_error"].is_null());
    EXPECT_EQ(j["platz"]["platten"], nlohmann::json::array()) << j["platz"];
  }
}

// A drive mounted read-only gets the banner before a card fails on it, and
// no forecast; the snapshot names the drives that aren't there.
TEST(Zustand, AReadOnlyDriveIsSaidBeforeACardFailsOnIt) {
  test::TestMount m(test::Tmpfs{});
  ASSERT_TRUE(m.ok()) << m.fehler();
  test::BefehlFixture f;
  f.laufwerke.dazu({.wurzel = m.ziel(), .label = "SSD_A", .seriennummer = 0x12AB, .platte = "8:0", .frei = 1000});
  const fs::path weg = f.ordner / "gone";
  {
    auto c = f.app->config.sperren();
    c->production = "Harbour";
    c->dest_a = m.ziel();
    c->sync = false;
  }
  f.app->projekt_offen.setzen(true);
  auto j = nlohmann::json::parse(f.rufen("get_state").json);
  EXPECT_TRUE(j["config_error"].is_null()) << j["config_error"];
  EXPECT_FALSE(j.contains("fehlen"));
  EXPECT_FALSE(j.contains("schreibschutz"));
  EXPECT_EQ(j["platz"]["platten"].size(), 1u);

  ASSERT_EQ(test::ausfuehren("mount -o remount,ro " + test::shell_wort(m.ziel().string())).status, 0);
  j = nlohmann::json::parse(f.rufen("get_state").json);
  test::ausfuehren("mount -o remount,rw " + test::shell_wort(m.ziel().string()));
  EXPECT_EQ(j["config_error"], "ovrel can't write to " + m.ziel().string() +
                                   " (Read-only file system) \u2013 no card can be saved until it is writable");
  // The page offers nothing to set up for it.
  EXPECT_EQ(j["schreibschutz"], true);
  EXPECT_EQ(j["platz"]["platten"], nlohmann::json::array());

  f.app->config.sperren()->backups = {weg};
  j = nlohmann::json::parse(f.rufen("get_state").json);
  EXPECT_EQ(j["fehlen"], nlohmann::json::array({weg.string()}));
  EXPECT_FALSE(j.contains("schreibschutz"));
}

// An unplugged drive is named by its label as it was last seen, the folder
// it was mounted at beside it; one never seen connected by that folder.
TEST(Zustand, AnUnpluggedDriveIsNamedByItsLabel) {
  for (const bool gesehen : {true, false}) {
    SCOPED_TRACE(gesehen ? "seen connected" : "never seen");
    test::BefehlFixture f;
    const fs::path haupt = f.ordner / "mnt/B";
    fs::create_directories(haupt / "Harbour");
    f.laufwerke.dazu({.wurzel = f.ordner / "mnt", .label = "mnt", .seriennummer = 0xD, .platte = "8:32", .frei = 9000});
    f.laufwerke.dazu({.wurzel = haupt, .label = "SSD_B", .seriennummer = 0x12AB, .platte = "8:0", .frei = 1000});
    {
      auto c = f.app->config.sperren();
      c->production = "Harbour";
      c->dest_a = haupt;
      if (auto k = laufwerk_kennung_ordner(haupt, f.laufwerke, system_dateisystem())) c->kennungen[haupt.string()] = *k;
      if (auto d = dateisystem_ordner(haupt, f.laufwerke, system_dateisystem())) c->dateisysteme[haupt.string()] = *d;
    }
    f.app->projekt_offen.setzen(true);
    if (gesehen) {
      EXPECT_TRUE(nlohmann::json::parse(f.rufen("get_state").json)["platte_fehlt"].is_null());
    }
    f.laufwerke.volumes.pop_back();
    auto j = nlohmann::json::parse(f.rufen("get_state").json);
    EXPECT_EQ(j["config_error"], haupt.string() + " is not reachable");
    EXPECT_EQ(j["platte_fehlt"], gesehen ? "SSD_B" : "B");
  }
}

// A drive's label is recorded with the project, so after a restart with the
// drive unplugged it is still named by it; a drive without a label by the
// folder it was mounted at. Older settings without labels load as they were.
TEST(Zustand, AfterARestartAnUnpluggedDriveIsNamedByItsRecordedLabel) {
  struct Fall {
    const char* was;
    const char* label;
    bool ohne_etiketten;  // the settings file written before labels were recorded
    const char* name;
  };
  const std::vector<Fall> faelle = {
      {"a labelled drive", "SSD_B", false, "SSD_B"},
      {"a drive with a blank label", "  ", false, "B"},
      {"settings from before labels were recorded", "SSD_B", true, "B"},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.was);
    test::BefehlFixture f;
    const fs::path haupt = f.ordner / "mnt/B";
    fs::create_directories(haupt);
    f.laufwerke.dazu({.wurzel = f.ordner / "mnt", .label = "mnt", .seriennummer = 0xD, .platte = "8:32", .frei = 9000});
    f.laufwerke.dazu({.wurzel = haupt, .label = fall.label, .seriennummer = 0x12AB, .platte = "8:0", .frei = 1000});
    ASSERT_EQ(f.rufen("projekt_anlegen", {{"projekt", {{"name", "Harbour"}, {"dest_a", haupt.string()}}}}).json,
              "null");
    const fs::path datei = f.ordner / "config.json";
    std::string text = test::lesen(datei);
    if (fall.ohne_etiketten) {
      auto c = config_lesen(text);
      ASSERT_TRUE(c) << c.error();
      ASSERT_EQ(c->etiketten.size(), 1u) << text;
      c->etiketten.clear();
      c->projekte.at(0).etiketten.clear();
      text = config_text(*c);
      ASSERT_EQ(text.find("etiketten"), std::string::npos);
      f.ordner.datei("config.json", text);
    }

    // The program starts again with the drive unplugged, its mount folder left.
    f.laufwerke.volumes.pop_back();
    f.app = stores_laden(f.ordner.pfad(), test::mit_laufwerken(f.laufwerke));
    f.umfeld.app = f.app;
    EXPECT_EQ(config_text(f.app->config.kopie()), text) << "loaded as it was written";
    ASSERT_EQ(f.rufen("projekt_oeffnen", {{"name", "Harbour"}}).json, "null");
    auto j = nlohmann::json::parse(f.rufen("get_state").json);
    EXPECT_EQ(j["config_error"], haupt.string() + " is not reachable");
    EXPECT_EQ(j["platte_fehlt"], fall.name);
  }
}

TEST(Zustand, AFirstStartNamesTheMissingProductionAndHasNoForecast) {
  test::BefehlFixture f;
  auto a = f.rufen("get_state");
  ASSERT_TRUE(a.ok) << a.json;
  auto j = nlohmann::ordered_json::parse(a.json);
  EXPECT_EQ(j["config_error"], "Please name the production");
  EXPECT_EQ(j["platz"].dump(), R"({"platten":[],"karte":null,"karten":null,"engpass":""})");
  EXPECT_EQ(j["frameio"].dump(),
            R"({"eingerichtet":false,"verbunden":false,"name":"","projekt_id":"","projekt_name":""})");
  EXPECT_EQ(j["operators"].dump(), "[]");
  EXPECT_FALSE(j["config"].contains("dest_b"));
}

TEST(Zustand, TheForecastCases) {
  struct Fall {
    const char* name;
    std::vector<Entry> log;
    std::vector<std::optional<std::uint64_t>> frei;  // per destination: dest_a, then backups
    std::string erwartet;
  };
  using K = Kartenstatus;
  const std::vector<Fall> faelle = {
      {"no entries", {}, {100}, R"({"platten":[{"name":"D0","frei":100}],"karte":null,"karten":null,"engpass":"D0"})"},
      {"only other productions: no card size yet", {eintrag("Other", 10), eintrag("Else", 20)}, {100},
       R"({"platten":[{"name":"D0","frei":100}],"karte":null,"karten":null,"engpass":"D0"})"},
      {"only the production's own cards count", {eintrag("Other", 10), eintrag("Harbour", 50), eintrag("Else", 1)},
       {100}, R"({"platten":[{"name":"D0","frei":100}],"karte":50,"karten":2,"engpass":"D0"})"},
      {"errors, empty and running runs never count",
       {eintrag("Harbour", 10, K::fehler("x")), eintrag("Harbour", 0), eintrag("Harbour", 40, K::laeuft()),
        eintrag("Harbour", 25)}, {100},
       R"({"platten":[{"name":"D0","frei":100}],"karte":25,"karten":4,"engpass":"D0"})"},
      {"a folder backup is no card", {eintrag("Harbour", 20), ordner_eintrag("Harbour", 980)}, {100},
       R"({"platten":[{"name":"D0","frei":100}],"karte":20,"karten":5,"engpass":"D0"})"},
      {"10, 20 and 25 give 18", {eintrag("Harbour", 10), eintrag("Harbour", 20), eintrag("Harbour", 25)}, {100},
       R"({"platten":[{"name":"D0","frei":100}],"karte":18,"karten":5,"engpass":"D0"})"},
      {"equal free space: the first drive", {eintrag("Harbour", 10)}, {70, 50, 50},
       R"({"platten":[{"name":"D0","frei":70},{"name":"D1","frei":50},{"name":"D2","frei":50}],"karte":10,)"
       R"("karten":5,"engpass":"D1"})"},
      {"no destinations", {eintrag("Harbour", 10)}, {},
       R"({"platten":[],"karte":10,"karten":null,"engpass":""})"},
      {"a drive whose space can't be read is left out", {}, {std::nullopt, 30},
       R"({"platten":[{"name":"D1","frei":30}],"karte":null,"karten":null,"engpass":"D1"})"},
      {"all gone", {eintrag("Harbour", 10)}, {std::nullopt},
       R"({"platten":[],"karte":10,"karten":null,"engpass":""})"},
  };
  for (const Fall& fall : faelle) {
    test::TempOrdner ordner;
    test::FakeLaufwerke lw;
    Config c;
    c.production = "Harbour";
    for (std::size_t i = 0; i < fall.frei.size(); ++i) {
      fs::path wurzel = ordner / ("D" + std::to_string(i));
      fs::create_directories(wurzel);
      lw.dazu({.wurzel = wurzel, .label = "D" + std::to_string(i), .frei = fall.frei[i]});
      if (i == 0) c.dest_a = wurzel / "Harbour";
      else c.backups.push_back(wurzel / "Harbour");
    }
    EXPECT_EQ(platz_json(platz_berechnen(c, fall.log, lw)), fall.erwartet) << fall.name;
  }
}

TEST(Zustand, ClosingAProjectKeepsTheSettingsInTheSnapshot) {
  test::BefehlFixture f;
  f.app->config.sperren()->production = "Harbour";
  f.app->entries.setzen({eintrag("Harbour", 5)});
  f.app->projekt_offen.setzen(true);
  f.app->bestaetigt.setzen(true);
  ASSERT_EQ(f.rufen("projekt_schliessen"), test::ok("null"));
  auto j = nlohmann::json::parse(f.rufen("get_state").json);
  EXPECT_FALSE(j["projekt_offen"]);
  EXPECT_FALSE(j["bestaetigt"]);
  EXPECT_EQ(j["config"]["production"], "Harbour");
  EXPECT_EQ(j["entries"].size(), 1u);
}

// The entries come only when they differ from those the page names by their
// stand; a change of another production's entries keeps the stand, any change
// of the production's own (a clip's sync note too) gives a new one.
TEST(Zustand, TheEntriesComeOnlyWhenThePageDoesntHoldThem) {
  test::BefehlFixture f;
  f.app->config.sperren()->production = "Harbour";
  Entry mit_clip = eintrag("Harbour", 5);
  mit_clip.clips = {Clip{.name = "A001.mov"}};
  f.app->entries.setzen({mit_clip, eintrag("Other", 7)});
  auto zustand = [&](nlohmann::json args) { return nlohmann::json::parse(f.rufen("get_state", std::move(args)).json); };
  auto erst = zustand(nlohmann::json::object());
  const std::string stand = erst["entries_stand"];
  ASSERT_EQ(erst["entries"].size(), 1u);

  auto gleich = zustand({{"entries_stand", stand}});
  EXPECT_FALSE(gleich.contains("entries")) << gleich;
  EXPECT_EQ(gleich["entries_stand"], stand);
  f.app->entries.sperren()->aendern(1, [](Entry& e) { e.bytes = 8; });  // another production's
  EXPECT_FALSE(zustand({{"entries_stand", stand}}).contains("entries"));

  f.app->entries.sperren()->aendern(0, [](Entry& e) { e.bytes = 6; });
  auto geaendert = zustand({{"entries_stand", stand}});
  EXPECT_NE(geaendert["entries_stand"], stand);
  EXPECT_FALSE(geaendert.contains("entries"));
  ASSERT_EQ(geaendert["entries_changes"]["changed"].size(), 1u);
  EXPECT_EQ(geaendert["entries_changes"]["changed"][0]["bytes"], 6);
  const std::string neuer_stand = geaendert["entries_stand"];
  EXPECT_FALSE(zustand({{"entries_stand", neuer_stand}}).contains("entries"));
  f.app->entries.sperren()->aendern(0, [](Entry& e) { e.clips = {Clip{.name = "A001.mov", .sync = "Take 3.wav"}}; });
  EXPECT_NE(zustand({{"entries_stand", neuer_stand}})["entries_stand"], neuer_stand);
  // A card log put in anew (the start's load) is a change too, even with the
  // same entries, and the page gets them whole.
  f.app->entries.setzen(f.app->entries.kopie().eintraege());
  EXPECT_EQ(zustand({{"entries_stand", neuer_stand}})["entries"].size(), 1u);
  EXPECT_EQ(zustand({{"entries_stand", "not a stand"}})["entries"].size(), 1u);
  EXPECT_FALSE(f.rufen("get_state", {{"entries_stand", 5}}).ok);
}

// After a change the page gets what changed since the entries it holds, and
// those made up to date as the page does it are the production's entries now;
// where that can't be told it gets them whole.
TEST(Zustand, AfterAChangeThePageGetsOnlyWhatChanged) {
  auto lauf = [](std::string production, int i) {
    Entry e = eintrag(std::move(production), static_cast<std::uint64_t>(i));
    e.fingerprint = fmt::format("{:016x}", 0xa0 + i);
    e.card_no = static_cast<std::uint32_t>(i);
    return e;
  };
  // The page's rule: removed runs go, a changed run keeps its place, a new one goes last.
  auto nachfuehren = [](nlohmann::json liste, const nlohmann::json& aenderung) {
    auto gleich = [](const nlohmann::json& a, const nlohmann::json& b) {
      return a["fingerprint"] == b["fingerprint"] && a["started"] == b["started"];
    };
    nlohmann::json neu = nlohmann::json::array();
    for (const auto& e : liste) {
      bool weg = false;
      for (const auto& r : aenderung["removed"]) weg = weg || gleich(e, r);
      if (!weg) neu.push_back(e);
    }
    for (const auto& c : aenderung["changed"]) {
      auto stelle = std::ranges::find_if(neu, [&](const nlohmann::json& e) { return gleich(e, c); });
      if (stelle == neu.end()) neu.push_back(c);
      else *stelle = c;
    }
    EXPECT_EQ(neu.size(), aenderung["count"].get<std::size_t>());
    return neu;
  };
  const struct {
    const char* was;
    std::function<void(test::BefehlFixture&)> aendern;
    bool ganz;  // the page gets the entries whole
  } faelle[] = {
      {"a card added", [&](auto& f) { f.app->entries.sperren()->anhaengen(lauf("Harbour", 9)); }, false},
      {"a card changed in its place",
       [](auto& f) { f.app->entries.sperren()->aendern(2, [](Entry& e) { e.status = Kartenstatus::fehler("x"); }); },
       false},
      {"a card in the middle removed",
       [](auto& f) { f.app->entries.sperren()->entfernen_wenn([](const Entry& e) { return e.card_no == 2; }); }, false},
      {"the newest card removed and added anew, as a resumed card is",
       [&](auto& f) {
         auto log = f.app->entries.sperren();
         log->entfernen_wenn([](const Entry& e) { return e.card_no == 4; });
         Entry neu = lauf("Harbour", 4);
         neu.files = 12;
         log->anhaengen(neu);
       },
       false},
      {"several changes, another production's among them",
       [&](auto& f) {
         auto log = f.app->entries.sperren();
         log->anhaengen(lauf("Other", 10));
         log->anhaengen(lauf("Harbour", 11));
         log->aendern(0, [](Entry& e) { e.files = 3; });
         log->entfernen_wenn([](const Entry& e) { return e.card_no == 3; });
       },
       false},
      {"a run that became another", [](auto& f) { f.app->entries.sperren()->aendern(0, [](Entry& e) { e.started = "later"; }); },
       true},
      {"the card log put in anew from a copy",
       [&](auto& f) {
         auto kopie = f.app->entries.kopie();
         kopie.anhaengen(lauf("Harbour", 12));
         f.app->entries.setzen(std::move(kopie));
       },
       true},
      {"more removals than are kept",
       [&](auto& f) {
         auto log = f.app->entries.sperren();
         for (int i = 0; i < 4200; ++i) log->anhaengen(lauf("Harbour", 100 + i));
         log->entfernen_wenn([](const Entry& e) { return e.card_no >= 100; });
       },
       true},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.was);
    test::BefehlFixture f;
    f.app->config.sperren()->production = "Harbour";
    f.app->entries.setzen({lauf("Harbour", 0), lauf("Other", 1), lauf("Harbour", 2), lauf("Harbour", 3),
                           lauf("Harbour", 4)});
    auto zustand = [&](nlohmann::json args) { return nlohmann::json::parse(f.rufen("get_state", std::move(args)).json); };
    const auto erst = zustand(nlohmann::json::object());
    fall.aendern(f);
    const auto danach = zustand({{"entries_stand", erst["entries_stand"]}});
    const auto ganz = zustand(nlohmann::json::object());
    EXPECT_EQ(danach["entries_stand"], ganz["entries_stand"]);
    ASSERT_EQ(danach.contains("entries"), fall.ganz) << danach;
    if (fall.ganz) {
      EXPECT_EQ(danach["entries"], ganz["entries"]);
      continue;
    }
    ASSERT_TRUE(danach.contains("entries_changes")) << danach;
    EXPECT_EQ(nachfuehren(erst["entries"], danach["entries_changes"]), ganz["entries"]);
    // Nothing more to send once the page holds them.
    const auto ruhig = zustand({{"entries_stand", danach["entries_stand"]}});
    EXPECT_FALSE(ruhig.contains("entries") || ruhig.contains("entries_changes")) << ruhig;
  }
  // A stand given for another production, or one that isn't a stand, gets them whole.
  test::BefehlFixture f;
  f.app->config.sperren()->production = "Harbour";
  f.app->entries.setzen({lauf("Harbour", 0), lauf("Other", 1)});
  const std::string stand = nlohmann::json::parse(f.rufen("get_state").json)["entries_stand"];
  f.app->config.sperren()->production = "Other";
  f.app->entries.sperren()->anhaengen(lauf("Other", 2));
  for (const std::string& fremd : {stand, std::string("1.2.3"), std::string("zz.1.0000000000000000")}) {
    const auto j = nlohmann::json::parse(f.rufen("get_state", {{"entries_stand", fremd}}).json);
    EXPECT_EQ(j["entries"].size(), 2u) << fremd;
  }
}

}  // namespace
}  // namespace ovrel
