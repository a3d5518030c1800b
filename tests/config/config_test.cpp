/*
 * Tests the Config record. config_lesen parses JSON text, config_aus_wert reads an nlohmann value
 * that is already parsed, config_text writes the pretty form, config_json_kompakt writes the
 * compact one, and config_reparieren folds older fields into newer ones. Errors are short fixed
 * texts; reading from text also catches repeated keys, which are checked only on that path. The
 * written form must match test::python_json, and the fixture must come back byte for byte after a
 * read and a write.
 */
#include "config/config.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "python_json.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

// The path is built from OVREL_SOURCE_DIR, so the test does not depend on the working directory.
const std::string fixture_pfad = std::string(OVREL_SOURCE_DIR) + "/tests/config/fixtures/config.json";

// Builds the smallest valid record and adds members before the closing brace. Each added member
// must start with a comma, and "D:\\" is the JSON escape for one backslash.
std::string mit(const std::string& mitglieder) {
  return R"({"production":"Harbour","dest_a":"D:\\")" + mitglieder + "}";
}

TEST(ConfigLesen, FixtureRoundTripsByteForByte) {
  std::string text = test::lesen(fixture_pfad);
  ASSERT_FALSE(text.empty());
  auto c = config_lesen(text);
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->production, "Harbour \"Nights\" Köln");
  // "\\2" here is a single backslash in the value.
  EXPECT_EQ(c->backups.at(1), "/media/Backup\\2");
  EXPECT_EQ(c->pruefsummen, (std::vector{Pruefsumme::Xxh64, Pruefsumme::Md5}));
  EXPECT_EQ(c->benennung, Benennung::Camera);
  ASSERT_EQ(c->projekte.size(), 2u);
  EXPECT_EQ(c->projekte[1].kennungen.at("/media/RAID A"), "DEADBEEF");
  // Written before drive labels were recorded: none, and written back as it was.
  EXPECT_TRUE(c->etiketten.empty() && c->projekte[0].etiketten.empty() && c->projekte[1].etiketten.empty());
  // Writing must reproduce the fixture exactly, including leaving out the label members it does
  // not have.
  EXPECT_EQ(config_text(*c), text);
}

TEST(ConfigLesen, AbsentFieldsTakeTheirDefaults) {
  // With only the two required fields given, the record must equal a default Config with just
  // those two set.
  auto c = config_lesen(R"({"production": "Harbour", "dest_a": "D:\\"})");
  ASSERT_TRUE(c) << c.error();
  Config erwartet;
  erwartet.production = "Harbour";
  erwartet.dest_a = "D:\\";
  EXPECT_EQ(*c, erwartet);
  EXPECT_TRUE(c->sync);
  EXPECT_TRUE(c->ton_sync);
  EXPECT_FALSE(c->final_cut || c->notifications || c->schnitt_xml || c->frameio || c->auswerfen || c->sha256 ||
               c->companion);
  EXPECT_EQ(c->ordner, "{name}/{name}_Card {card}");
  EXPECT_TRUE(c->backups.empty() && c->dest_b.empty() && c->pruefsummen.empty() && c->projekte.empty() &&
              c->kennungen.empty() && c->bericht_logo.empty() && c->bericht_notiz.empty());
}

TEST(ConfigLesen, BadInputsGiveTheirTexts) {
  // The variant error lists every accepted lowercase checksum name.
  const std::string varianten = "expected one of `md5`, `sha1`, `sha256`, `sha512`, `xxh32`, `xxh64`, `xxh128`, `c4`";
  struct Fall {
    std::string text;
    std::string fehler;  // empty: any error text
    bool auch_als_wert;  // the same error from an already parsed value
  };
  // auch_als_wert is false for repeated keys and for texts that are not one plain JSON value,
  // because those are checked only as text. A repeat is reported even when its second value is
  // null, so the repeat check runs before any type check.
  const Fall faelle[] = {
      {"{}", "missing field `production`", true},
      {R"({"dest_a":"D:\\"})", "missing field `production`", true},
      {R"({"production":""})", "missing field `dest_a`", true},
      {mit(R"(,"sync":true,"sync":true)"), "duplicate field `sync`", false},
      {mit(R"(,"sync":true,"sync":null)"), "duplicate field `sync`", false},
      {mit(R"(,"production":"x")"), "duplicate field `production`", false},
      {mit(R"(,"sync":null)"), "invalid type: null, expected a boolean", true},
      {mit(R"(,"bericht_logo":null)"), "invalid type: null, expected path string", true},
      {R"({"production":5,"dest_a":"D:\\"})", "invalid type: integer `5`, expected a string", true},
      {mit(R"(,"backups":"E:\\")"), "invalid type: string \"E:\\\\\", expected a sequence", true},
      {mit(R"(,"backups":["E:\\",null])"), "invalid type: null, expected path string", true},
      {mit(R"(,"pruefsummen":["md5","MD5"])"), "unknown variant `MD5`, " + varianten, true},
      {mit(R"(,"pruefsummen":"md5")"), "invalid type: string \"md5\", expected a sequence", true},
      {mit(R"(,"pruefsummen":[1])"), "invalid type: integer `1`, expected a string", true},
      {mit(R"(,"benennung":"Camera")"), "unknown variant `Camera`, expected `operator` or `camera`", true},
      {mit(R"(,"benennung":null)"), "invalid type: null, expected a string", true},
      {mit(R"(,"kennungen":{"E:\\":1})"), "invalid type: integer `1`, expected a string", true},
      {mit(R"(,"kennungen":[])"), "invalid type: sequence, expected a map", true},
      {mit(R"(,"projekte":null)"), "invalid type: null, expected a sequence", true},
      {mit(R"(,"projekte":[{"dest_a":"E:\\"}])"), "missing field `name`", true},
      {mit(R"(,"projekte":[{"name":"X"}])"), "missing field `dest_a`", true},
      {mit(R"(,"projekte":[{"name":"X","dest_a":"E:\\","name":"Y"}])"), "duplicate field `name`", false},
      {mit(R"(,"projekte":[7])"), "invalid type: integer `7`, expected struct Projekt", true},
      {"[]", "invalid type: sequence, expected struct Config", true},
      {"null", "invalid type: null, expected struct Config", true},
      {"\xEF\xBB\xBF" + mit(""), "", false},
      {mit("") + " x", "", false},
      {mit("") + "\n{}", "", false},
      {"", "", false},
  };
  for (const auto& f : faelle) {
    auto c = config_lesen(f.text);
    ASSERT_FALSE(c) << f.text;
    if (!f.fehler.empty()) {
      EXPECT_EQ(c.error(), f.fehler) << f.text;
    } else {
      // Cases with an empty fehler accept any error text, as long as there is one.
      EXPECT_FALSE(c.error().empty());
    }
    if (f.auch_als_wert) {
      auto w = config_aus_wert(nlohmann::json::parse(f.text));
      ASSERT_FALSE(w) << f.text;
      EXPECT_EQ(w.error(), f.fehler) << f.text;
    }
  }
}

TEST(ConfigLesen, SkipsUnknownKeysWhateverTheirValue) {
  // Keys are matched case-sensitively: "Sync" is skipped as unknown while "sync" applies. Unknown
  // members are skipped whatever the shape of their value.
  auto c = config_lesen(mit(R"(,"Sync":false,"karten":{"a":[1,{"b":null}]},"x":[null],"sync":false)"));
  ASSERT_TRUE(c) << c.error();
  EXPECT_FALSE(c->sync);
  auto d = config_lesen(mit(R"(,"Sync":false)"));
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->sync);
}

TEST(ConfigLesen, TakesValuesUnchanged) {
  // Repeated keys inside the kennungen map do not fail: the later value wins ("E:\\" → "3").
  // Repeated checksums and empty backup paths are kept as read, because only config_reparieren
  // cleans them up.
  auto c = config_lesen(mit(R"(,"dest_b":"E:\\","kennungen":{"E:\\":"1","D:\\":"2","E:\\":"3"},)"
                             R"("pruefsummen":["sha1","md5","sha1"],"sha256":true,"backups":["","F:\\"])"));
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->dest_b, "E:\\");
  EXPECT_EQ(c->kennungen, (Kennungen{{"D:\\", "2"}, {"E:\\", "3"}}));
  EXPECT_EQ(c->pruefsummen, (std::vector{Pruefsumme::Sha1, Pruefsumme::Md5, Pruefsumme::Sha1}));
  EXPECT_TRUE(c->sha256);
  EXPECT_EQ(c->backups.size(), 2u);
}

TEST(ConfigText, DefaultRecordIsTwentyOneLines) {
  // The default record writes 19 members plus two braces, which makes 21 lines. dest_b,
  // dateisysteme and etiketten are not written when empty.
  EXPECT_EQ(config_text(Config{}), R"({
  "production": "",
  "dest_a": "",
  "backups": [],
  "final_cut": false,
  "sync": true,
  "notifications": false,
  "schnitt_xml": false,
  "ton_sync": true,
  "frameio": false,
  "auswerfen": false,
  "sha256": false,
  "pruefsummen": [],
  "companion": false,
  "benennung": "operator",
  "projekte": [],
  "ordner": "{name}/{name}_Card {card}",
  "kennungen": {},
  "bericht_logo": "",
  "bericht_notiz": ""
})");
}

// Text outside ASCII is written raw, while backslashes and line feeds are escaped. Lists keep
// their order, and kennungen keys are sorted by byte, so "D:\\" < "E:\\" < "e:\\".
TEST(ConfigText, KeepsListOrderSortsKennungenAndEscapesOnlyWhatItMust) {
  Config c;
  c.production = "Köln";
  c.dest_a = "D:\\";
  c.dest_b = "Z:\\";
  c.bericht_notiz = "a\nb";
  c.pruefsummen = {Pruefsumme::Sha1, Pruefsumme::Md5};
  c.kennungen = {{"e:\\", "3"}, {"E:\\", "1"}, {"D:\\", "2"}};
  std::string text = config_text(c);
  EXPECT_NE(text.find("\"production\": \"Köln\""), std::string::npos);
  EXPECT_NE(text.find("\"dest_a\": \"D:\\\\\""), std::string::npos);
  EXPECT_NE(text.find("\"bericht_notiz\": \"a\\nb\""), std::string::npos);
  EXPECT_NE(text.find("\"pruefsummen\": [\n    \"sha1\",\n    \"md5\"\n  ]"), std::string::npos);
  EXPECT_LT(text.find("\"D:\\\\\": \"2\""), text.find("\"E:\\\\\": \"1\""));
  EXPECT_LT(text.find("\"E:\\\\\": \"1\""), text.find("\"e:\\\\\": \"3\""));
  // dest_b is not written even when it is set, so the record read back equals c only after dest_b
  // is cleared.
  EXPECT_EQ(text.find("dest_b"), std::string::npos);
  auto zurueck = config_lesen(text);
  ASSERT_TRUE(zurueck);
  c.dest_b.clear();
  EXPECT_EQ(*zurueck, c);
}

// The recorded file systems and drive labels of the destinations, in the
// record and in each project, once there are any, as the last members; a
// file without them reads as before and is written without them.
TEST(ConfigText, RecordedFileSystemsAndLabelsRoundTrip) {
  struct Fall {
    const char* name;
    Kennungen dateisysteme, etiketten;
    const char* ende;  // how the record's text ends
  };
  const Kennungen fs_main = {{"/mnt/x/MAIN", "uuid:0fe00001-1111 /mnt/x/MAIN"}};
  const Kennungen etikett_main = {{"/mnt/x/MAIN", "SSD \"Main\" Köln"}};
  // dateisysteme and etiketten are appended as the last members only when they are not empty, with
  // dateisysteme first when both are present.
  const std::vector<Fall> faelle = {
      {"neither", {}, {}, "\"bericht_notiz\": \"\"\n}"},
      {"file systems", fs_main, {},
       "\"dateisysteme\": {\n    \"/mnt/x/MAIN\": \"uuid:0fe00001-1111 /mnt/x/MAIN\"\n  }\n}"},
      {"labels", {}, etikett_main, "\"etiketten\": {\n    \"/mnt/x/MAIN\": \"SSD \\\"Main\\\" Köln\"\n  }\n}"},
      {"both", fs_main, etikett_main,
       "\"dateisysteme\": {\n    \"/mnt/x/MAIN\": \"uuid:0fe00001-1111 /mnt/x/MAIN\"\n  },\n"
       "  \"etiketten\": {\n    \"/mnt/x/MAIN\": \"SSD \\\"Main\\\" Köln\"\n  }\n}"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    Config c;
    c.production = "Harbour";
    c.dest_a = "/mnt/x/MAIN";
    c.dateisysteme = f.dateisysteme;
    c.etiketten = f.etiketten;
    std::string text = config_text(c);
    EXPECT_TRUE(text.ends_with(f.ende)) << text;
    auto zurueck = config_lesen(text);
    ASSERT_TRUE(zurueck) << zurueck.error();
    EXPECT_EQ(*zurueck, c);

    // The same in a project, and in the page's compact form.
    c.projekte = {{.name = "Harbour", .dest_a = "/mnt/x/MAIN", .dateisysteme = f.dateisysteme,
                   .etiketten = f.etiketten}};
    text = config_text(c);
    // With labels, "etiketten": { appears twice: once in the record and once in its project.
    // Without labels it does not appear at all.
    std::size_t anzahl = 0;
    for (auto stelle = text.find("\"etiketten\": {"); stelle != std::string::npos;
         stelle = text.find("\"etiketten\": {", stelle + 1))
      ++anzahl;
    EXPECT_EQ(anzahl, f.etiketten.empty() ? 0u : 2u) << text;
    zurueck = config_lesen(text);
    ASSERT_TRUE(zurueck) << zurueck.error();
    EXPECT_EQ(*zurueck, c);
    // The compact form must read back to the same record as the pretty one.
    auto kompakt = config_json_kompakt(c);
    ASSERT_TRUE(kompakt);
    zurueck = config_lesen(*kompakt);
    ASSERT_TRUE(zurueck) << zurueck.error();
    EXPECT_EQ(*zurueck, c);
  }
}

TEST(ConfigText, APathThatIsNotUtf8StillGivesAReadableFile) {
  Config c;
  // Bytes that are not valid UTF-8 in a path are written as U+FFFD, so the file still parses. 0xF6
  // inside a name and a lone 0xC3 at the end each become one replacement character.
  c.dest_a = "/media/K\xF6ln";
  c.backups = {"/media/\xC3"};
  auto zurueck = config_lesen(config_text(c));
  ASSERT_TRUE(zurueck) << zurueck.error();
  EXPECT_EQ(zurueck->dest_a, "/media/K\uFFFDln");
  EXPECT_EQ(zurueck->backups.at(0), "/media/\uFFFD");
}

TEST(ConfigText, EqualsWhatPythonWrites) {
  Config voll = *config_lesen(test::lesen(fixture_pfad));
  // The note holds control characters, DEL, quotes, a backslash, \b, \f and \r, for 17 bytes in
  // total, so every escaping rule of the writer is exercised.
  voll.bericht_notiz = std::string("ctl \x01\x1f\x7f \"q\" \\ \b\f\r", 17);
  voll.projekte.push_back(voll.projekte[0]);
  voll.etiketten = {{"/media/RAID A", "RAID \"A\" K\u00f6ln"}, {"D:\\", "SSD_A"}};
  voll.projekte[0].etiketten = voll.etiketten;
  std::vector<std::string> texte = {config_text(Config{}), config_text(voll)};
  // Both texts must come back unchanged from test::python_json. That means the writer's escaping
  // and layout match that helper's output exactly.
  EXPECT_EQ(test::python_json(texte, true), texte);
}

TEST(ConfigAusWert, ReadsTheSameRecordAsTheText) {
  std::string text = test::lesen(fixture_pfad);
  auto aus_text = config_lesen(text);
  auto aus_wert = config_aus_wert(nlohmann::json::parse(text));
  ASSERT_TRUE(aus_text && aus_wert);
  EXPECT_EQ(*aus_text, *aus_wert);
}

TEST(ConfigReparieren, FoldsOlderFieldsAndSortsChecksums) {
  struct Fall {
    std::string mitglieder;
    std::vector<std::filesystem::path> backups;
    std::filesystem::path dest_b;
    std::vector<Pruefsumme> pruefsummen;
  };
  using P = Pruefsumme;
  // If backups is empty, dest_b moves into it. If backups already has an entry, even an empty one,
  // dest_b stays. Empty entries are dropped. sha256 true adds Sha256, and the list is then sorted
  // in the variant order (md5 … c4) with repeats removed. The sha256 flag is always cleared.
  const Fall faelle[] = {
      {R"(,"dest_b":"E:\\")", {"E:\\"}, "", {}},
      {R"(,"dest_b":"E:\\","backups":["F:\\"])", {"F:\\"}, "E:\\", {}},
      {R"(,"dest_b":"E:\\","backups":[""])", {}, "E:\\", {}},
      {R"(,"backups":["","F:\\","","G:\\"])", {"F:\\", "G:\\"}, "", {}},
      {R"(,"sha256":true,"pruefsummen":["c4","md5"])", {}, "", {P::Md5, P::Sha256, P::C4}},
      {R"(,"sha256":true,"pruefsummen":["sha256"])", {}, "", {P::Sha256}},
      {R"(,"pruefsummen":["xxh64","md5","xxh64","md5"])", {}, "", {P::Md5, P::Xxh64}},
      {R"(,"pruefsummen":["xxh64"])", {}, "", {P::Xxh64}},
  };
  for (const auto& f : faelle) {
    Config c = *config_lesen(mit(f.mitglieder));
    config_reparieren(c);
    EXPECT_EQ(c.backups, f.backups) << f.mitglieder;
    EXPECT_EQ(c.dest_b, f.dest_b) << f.mitglieder;
    EXPECT_EQ(c.pruefsummen, f.pruefsummen) << f.mitglieder;
    EXPECT_FALSE(c.sha256);
  }
}

}  // namespace
}  // namespace ovrel
