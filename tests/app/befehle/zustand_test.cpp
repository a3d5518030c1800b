#include "app/befehle/zustand.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include "app/befehl_fixture.h"
#include "karte/karten_identitaet.h"
#include "log/log_datei.h"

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
  const std::string stand = hex16(XXH3_64bits(liste.data(), liste.size()));
  std::string erwartet =
      R"({"version":"0.57.0","config":{"production":"Harbour","dest_a":")" + pfad +
      R"(","backups":[],"final_cut":false,"sync":true,"notifications":true,"schnitt_xml":false,"ton_sync":true,)"
      R"("frameio":false,"auswerfen":false,"sha256":false,"pruefsummen":[],"companion":false,"benennung":"operator",)"
      R"("projekte":[],"ordner":"{name}/{name}_Card {card}","kennungen":{},"bericht_logo":"","bericht_notiz":""},)"
      R"("config_error":null,"platte_fremd":false,"entries_stand":")" + stand + R"(","entries":)" + liste +
      R"(,"operators":["Bo","Ilvy","anna"],"platz":{"platten":[{"name":"MAIN","frei":1000}],"karte":200,)"
      R"("karten":5,"engpass":"MAIN"},"frameio":{"eingerichtet":false,"verbunden":true,"name":"Crew",)"
      R"("projekt_id":"p1","projekt_name":"Dailies"},"projekt_offen":true,"bestaetigt":false,"plattform":"linux",)"
      R"("beiseite_gelegt":[]})";
  EXPECT_EQ(f.rufen("get_state"), test::ok(erwartet));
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
// stand; a change the page doesn't draw (a clip's sync note) keeps the stand.
TEST(Zustand, TheEntriesComeOnlyWhenThePageDoesntHoldThem) {
  test::BefehlFixture f;
  f.app->config.sperren()->production = "Harbour";
  Entry mit_clip = eintrag("Harbour", 5);
  mit_clip.clips = {Clip{.name = "A001.mov"}};
  f.app->entries.setzen({mit_clip, eintrag("Other", 7)});
  auto zustand = [&](nlohmann::json args) { return nlohmann::json::parse(f.rufen("get_state", std::move(args)).json); };
  auto erst = zustand(nlohmann::json::object());
  const std::string stand = erst["entries_stand"];
  EXPECT_EQ(stand.size(), 16u);
  ASSERT_EQ(erst["entries"].size(), 1u);

  auto gleich = zustand({{"entries_stand", stand}});
  EXPECT_FALSE(gleich.contains("entries")) << gleich;
  EXPECT_EQ(gleich["entries_stand"], stand);
  f.app->entries.sperren()->front().clips[0].sync = "Take 3.wav";
  f.app->entries.sperren()->back().bytes = 8;  // another production's
  EXPECT_FALSE(zustand({{"entries_stand", stand}}).contains("entries"));

  f.app->entries.sperren()->front().bytes = 6;
  auto geaendert = zustand({{"entries_stand", stand}});
  EXPECT_NE(geaendert["entries_stand"], stand);
  ASSERT_EQ(geaendert["entries"].size(), 1u);
  EXPECT_EQ(geaendert["entries"][0]["bytes"], 6);
  EXPECT_EQ(zustand({{"entries_stand", "not a stand"}})["entries"].size(), 1u);
  EXPECT_FALSE(f.rufen("get_state", {{"entries_stand", 5}}).ok);
}

}  // namespace
}  // namespace ovrel
