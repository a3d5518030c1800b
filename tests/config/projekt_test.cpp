/*
 * Tests reading and writing a single Projekt. projekt_lesen reads a value from json_parsen and
 * projekt_aus_wert reads an nlohmann value. The compact writers produce strings or member
 * fragments, and projekt_schreiben writes the pretty form through a JsonSchreiber. Error texts use
 * the same fixed forms as the Config reader.
 */
#include "config/projekt.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json_schreiben.h"
#include "python_json.h"

namespace ovrel {
namespace {

// Dereferences json_parsen's result directly, so every text passed in here is valid JSON.
std::expected<Projekt, std::string> lesen(const std::string& text) { return projekt_lesen(*json_parsen(text)); }

TEST(ProjektLesen, AbsentFieldsTakeTheirDefaults) {
  auto p = lesen(R"({"name":"Harbour","dest_a":"D:\\"})");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->name, "Harbour");
  EXPECT_EQ(p->dest_a, "D:\\");
  EXPECT_TRUE(p->backups.empty());
  EXPECT_EQ(p->benennung, Benennung::Operator);
  EXPECT_EQ(p->ordner, "{name}/{name}_Card {card}");
  EXPECT_TRUE(p->angelegt.empty() && p->kennungen.empty() && p->notiz.empty() && p->dateisysteme.empty() &&
              p->etiketten.empty());
}

TEST(ProjektLesen, BadInputsGiveTheirTexts) {
  struct Fall {
    std::string text;
    std::string fehler;
  };
  // The same missing field is reported whether the object is empty or has only other members.
  // Backup entries report "path string", while name reports "a string".
  const Fall faelle[] = {
      {R"({})", "missing field `name`"},
      {R"({"notiz":""})", "missing field `name`"},
      {R"({"name":"X"})", "missing field `dest_a`"},
      {R"({"name":"X","dest_a":"D:\\","notiz":"a","notiz":"a"})", "duplicate field `notiz`"},
      {R"({"name":"X","dest_a":"D:\\","benennung":"Camera"})",
       "unknown variant `Camera`, expected `operator` or `camera`"},
      {R"({"name":"X","dest_a":"D:\\","benennung":null})", "invalid type: null, expected a string"},
      {R"({"name":null,"dest_a":"D:\\"})", "invalid type: null, expected a string"},
      {R"({"name":"X","dest_a":"D:\\","backups":[1]})", "invalid type: integer `1`, expected path string"},
      {R"("X")", "invalid type: string \"X\", expected struct Projekt"},
  };
  for (const auto& f : faelle) {
    auto p = lesen(f.text);
    ASSERT_FALSE(p) << f.text;
    EXPECT_EQ(p.error(), f.fehler) << f.text;
  }
}

TEST(ProjektLesen, SkipsUnknownKeysAndReadsCamera) {
  // The unknown "karten" member is skipped, and only the lowercase "camera" is accepted as the
  // naming variant.
  auto p = lesen(R"({"karten":[1,{"x":null}],"name":"X","dest_a":"D:\\","benennung":"camera"})");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->benennung, Benennung::Camera);
  auto q = projekt_aus_wert(nlohmann::json::parse(R"({"name":"X","dest_a":"D:\\","benennung":"camera"})"));
  ASSERT_TRUE(q);
  EXPECT_EQ(*p, *q);
}

TEST(ProjektSchreiben, CompactAndPrettyForms) {
  Projekt p;
  p.name = "Köln";
  p.dest_a = "E:\\";
  p.backups = {"F:\\", "G:\\"};
  p.benennung = Benennung::Camera;
  p.kennungen = {{"e:\\", "00000003"}, {"E:\\Footage", "0001A2B3"}, {"D:\\", "DEADBEEF"}};
  auto kompakt = projekt_json_kompakt(p);
  ASSERT_TRUE(kompakt);
  // Members come in a fixed order. Empty angelegt and notiz are still written, and kennungen keys
  // are sorted by byte: "D:\\" < "E:\\Footage" < "e:\\".
  EXPECT_EQ(*kompakt,
            R"({"name":"Köln","dest_a":"E:\\","backups":["F:\\","G:\\"],"benennung":"camera",)"
            R"("ordner":"{name}/{name}_Card {card}","angelegt":"",)"
            R"("kennungen":{"D:\\":"DEADBEEF","E:\\Footage":"0001A2B3","e:\\":"00000003"},"notiz":""})");
  EXPECT_EQ(kennungen_kompakt({}), "{}");
  EXPECT_EQ(benennung_json_kompakt(Benennung::Operator), "\"operator\"");
  // projekte_json_kompakt returns a member fragment, not a whole object, so the caller places it
  // inside its own braces.
  EXPECT_EQ(*projekte_json_kompakt({}), "\"projekte\":[]");
  EXPECT_EQ(*projekte_json_kompakt({p, p}), "\"projekte\":[" + *kompakt + "," + *kompakt + "]");

  JsonSchreiber aus(true);
  projekt_schreiben(aus, p);
  // The pretty form must match test::python_json and read back to the same project.
  EXPECT_EQ(test::python_json(aus.ergebnis(), true), aus.ergebnis());
  EXPECT_EQ(projekt_lesen(*json_parsen(aus.ergebnis())), p);
}

TEST(ProjektSchreiben, CompactRefusesAPathThatIsNotUtf8) {
  Projekt p;
  p.name = "X";
  p.dest_a = "/media/\xFF";
  auto k = projekt_json_kompakt(p);
  ASSERT_FALSE(k);
  // Unlike config_text, which writes U+FFFD, the compact writer fails on a path that is not UTF-8.
  EXPECT_EQ(k.error(), "path contains invalid UTF-8 characters");
  p.dest_a = "/media/a";
  p.backups = {"/media/\xC3"};
  // A list fails as soon as any one of its projects fails, here because of a bad backup path.
  EXPECT_FALSE(projekte_json_kompakt({p}));
}

}  // namespace
}  // namespace ovrel
