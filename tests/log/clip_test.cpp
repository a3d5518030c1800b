#include "log/clip.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/json_schreiben.h"

namespace ovrel {
namespace {

std::expected<std::vector<Clip>, std::string> lesen(const std::string& text) {
  auto w = json_parsen(text);
  if (!w) return std::unexpected(w.error());
  return clip_lesen(*w);
}

std::string clip_json(const Clip& c, bool huebsch) {
  JsonSchreiber aus(huebsch);
  clip_schreiben(aus, c);
  return aus.nehmen();
}

const std::string basis = R"("name":"A001.mov","dauer":12,"breite":3840,"hoehe":2160,"fps":25,"codec":"ProRes")";

TEST(ClipLesen, OptionalFieldsAndWrittenForm) {
  auto c = lesen("[{" + basis + "}]");
  ASSERT_TRUE(c) << c.error();
  ASSERT_EQ(c->size(), 1u);
  const Clip& k = (*c)[0];
  EXPECT_EQ(k.dauer, 12.0);
  EXPECT_TRUE(k.timecode.empty() && k.sync.empty());
  EXPECT_FALSE(k.vorschau);
  EXPECT_EQ(clip_json(k, false),
            R"({"name":"A001.mov","dauer":12.0,"breite":3840,"hoehe":2160,"fps":25.0,"codec":"ProRes",)"
            R"("timecode":"","vorschau":null,"sync":""})");
  auto mit_null = lesen("[{" + basis + R"(,"vorschau":null,"extra":{"a":[1,2]},"x":[]}])");
  ASSERT_TRUE(mit_null);
  EXPECT_EQ(*mit_null, *c);
  auto mit_vorschau = lesen("[{" + basis + R"(,"vorschau":"0007.jpg","breite":4294967295}])");
  EXPECT_FALSE(mit_vorschau) << "breite twice";
  mit_vorschau = lesen(R"([{"name":"a","dauer":0.5,"breite":4294967295,"hoehe":0,"fps":23.976,"codec":"",)"
                       R"("vorschau":"0007.jpg"}])");
  ASSERT_TRUE(mit_vorschau) << mit_vorschau.error();
  EXPECT_EQ((*mit_vorschau)[0].vorschau, "0007.jpg");
  EXPECT_EQ((*mit_vorschau)[0].breite, 4294967295u);
  EXPECT_TRUE(lesen("[]")->empty());
}

TEST(ClipLesen, BadInputsGiveTheirTexts) {
  struct Fall {
    std::string text;
    std::string fehler;
  };
  const Fall faelle[] = {
      {"null", "invalid type: null, expected a sequence"},
      {"[1]", "invalid type: integer `1`, expected struct Clip"},
      {"[{" + basis + R"(,"name":"A001.mov"}])", "duplicate field `name`"},
      {R"([{"name":"a","dauer":1,"breite":1,"hoehe":1,"codec":""}])", "missing field `fps`"},
      {R"([{"codec":""}])", "missing field `name`"},
      {R"([{"name":"a","dauer":1,"breite":1,"hoehe":1,"fps":null,"codec":""}])",
       "invalid type: null, expected f64"},
      {R"([{"name":"a","dauer":1,"breite":1,"hoehe":1,"fps":"25","codec":""}])",
       "invalid type: string \"25\", expected f64"},
      {R"([{"name":"a","dauer":1,"breite":-1,"hoehe":1,"fps":1,"codec":""}])",
       "invalid value: integer `-1`, expected u32"},
      {R"([{"name":"a","dauer":1,"breite":4294967296,"hoehe":1,"fps":1,"codec":""}])",
       "invalid value: integer `4294967296`, expected u32"},
      {R"([{"name":"a","dauer":1,"breite":1920.5,"hoehe":1,"fps":1,"codec":""}])",
       "invalid type: floating point `1920.5`, expected u32"},
      {R"([{"name":"a","dauer":1,"breite":1920,"hoehe":1e3,"fps":1,"codec":""}])",
       "invalid type: floating point `1000.0`, expected u32"},
      {"[{" + basis + R"(,"timecode":null}])", "invalid type: null, expected a string"},
      {"[{" + basis + R"(,"vorschau":7}])", "invalid type: integer `7`, expected a string or null"},
  };
  for (const auto& f : faelle) {
    auto c = lesen(f.text);
    ASSERT_FALSE(c) << f.text;
    EXPECT_EQ(c.error(), f.fehler) << f.text;
  }
}

TEST(ClipSchreiben, EscapingAndNonFiniteNumbers) {
  Clip c;
  c.name = "A\"1\\b\t.mov";
  c.sync = "Tön.wav · timecode";
  c.dauer = std::numeric_limits<double>::quiet_NaN();
  c.fps = std::numeric_limits<double>::infinity();
  std::string text = clip_json(c, false);
  EXPECT_NE(text.find(R"("name":"A\"1\\b\t.mov")"), std::string::npos);
  EXPECT_NE(text.find(R"("sync":"Tön.wav · timecode")"), std::string::npos);
  EXPECT_NE(text.find(R"("dauer":0.0,)"), std::string::npos);
  EXPECT_NE(text.find(R"("fps":0.0,)"), std::string::npos);
  auto zurueck = lesen("[" + text + "]");
  ASSERT_TRUE(zurueck) << "a non-finite value must never make the log unreadable";
  EXPECT_EQ((*zurueck)[0].dauer, 0.0);
}

}  // namespace
}  // namespace ovrel
