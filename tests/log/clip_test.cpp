/*
 * Tests how clips are read from and written to JSON, and the compact ClipListe that holds them.
 * Reading goes from text through json_parsen to a JSON value and then through clip_lesen to a
 * vector of clips, so either step's error reaches the test as one string. Writing goes through a
 * JsonSchreiber handed to clip_schreiben. The tests cover the written form of every field, the
 * exact error texts for bad input, and non-finite numbers. The last two tests check that a
 * ClipListe gives back each clip as given and that changing one leaves its copies as they were.
 */
#include "log/clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json_schreiben.h"

namespace ovrel {
namespace {

// A parse error is returned unchanged, so a test cannot tell it apart from a clip error except by
// its text.
std::expected<std::vector<Clip>, std::string> lesen(const std::string& text) {
  auto w = json_parsen(text);
  if (!w) return std::unexpected(w.error());
  return clip_lesen(*w);
}

// With huebsch false the writer gives the compact form that the test compares character for
// character.
std::string clip_json(const Clip& c, bool huebsch) {
  JsonSchreiber aus(huebsch);
  clip_schreiben(aus, c);
  return aus.nehmen();
}

// The six members a clip must have, without braces, so a test can wrap them in an object and
// append more members, including a repeat of one of these.
const std::string basis = R"("name":"A001.mov","dauer":12,"breite":3840,"hoehe":2160,"fps":25,"codec":"ProRes")";

TEST(ClipLesen, OptionalFieldsAndWrittenForm) {
  auto c = lesen("[{" + basis + "}]");
  ASSERT_TRUE(c) << c.error();
  ASSERT_EQ(c->size(), 1u);
  const Clip& k = (*c)[0];
  // The integer 12 in the text is read into the double field.
  EXPECT_EQ(k.dauer, 12.0);
  EXPECT_TRUE(k.timecode.empty() && k.sync.empty());
  EXPECT_FALSE(k.vorschau);
  // Every field is written, even the optional ones left empty or null, and each double carries a
  // fraction, so 12 becomes 12.0 and 25 becomes 25.0.
  EXPECT_EQ(clip_json(k, false),
            R"({"name":"A001.mov","dauer":12.0,"breite":3840,"hoehe":2160,"fps":25.0,"codec":"ProRes",)"
            R"("timecode":"","vorschau":null,"sync":""})");
  // An explicit null preview and unknown members with nested values read the same as leaving them
  // out.
  auto mit_null = lesen("[{" + basis + R"(,"vorschau":null,"extra":{"a":[1,2]},"x":[]}])");
  ASSERT_TRUE(mit_null);
  EXPECT_EQ(*mit_null, *c);
  // A second breite fails the clip even though its value is in range.
  auto mit_vorschau = lesen("[{" + basis + R"(,"vorschau":"0007.jpg","breite":4294967295}])");
  EXPECT_FALSE(mit_vorschau) << "breite twice";
  // Edge values are accepted: the largest u32 width, a zero height, a fractional duration and
  // frame rate, and an empty codec.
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
  // A whole number written as a float, such as 1e3, is still refused for a u32 and is shown as
  // 1000.0. A timecode refuses null, while the preview takes null but not a number.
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
  // ASSERT_FALSE stops the test at the first case that reads when it should not, so the error text
  // is never taken from a success.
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
  // NaN and infinity have no JSON form, and the checks below expect both written as 0.0.
  c.dauer = std::numeric_limits<double>::quiet_NaN();
  c.fps = std::numeric_limits<double>::infinity();
  std::string text = clip_json(c, false);
  EXPECT_NE(text.find(R"("name":"A\"1\\b\t.mov")"), std::string::npos);
  EXPECT_NE(text.find(R"("sync":"Tön.wav · timecode")"), std::string::npos);
  EXPECT_NE(text.find(R"("dauer":0.0,)"), std::string::npos);
  EXPECT_NE(text.find(R"("fps":0.0,)"), std::string::npos);
  // A NaN duration comes back as 0.0 when read again, because that is what was written.
  auto zurueck = lesen("[" + text + "]");
  ASSERT_TRUE(zurueck) << "a non-finite value must never make the log unreadable";
  EXPECT_EQ((*zurueck)[0].dauer, 0.0);
}

}  // namespace
}  // namespace ovrel

namespace ovrel {
namespace {

// Every field comes back from the compact list as it went in: long and
// empty texts, a codec shared by neighbours and then not, no preview and an
// empty one, the extremes of the numbers.
TEST(ClipListe, HoldsEveryClipAsItWasGiven) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The cases are a name over 300 characters, negative zero, the largest u32, a huge fps, an empty
  // name, codec and preview, a NaN duration, and fields left at their defaults.
  const std::vector<Clip> clips = {
      {.name = "A001/" + std::string(300, 'x') + ".mov", .dauer = 12.5, .breite = 3840, .hoehe = 2160,
       .fps = 23.976, .codec = "ProRes", .timecode = "01:00:00:00", .vorschau = "0001.jpg"},
      {.name = "A002.mov", .dauer = -0.0, .breite = 4294967295u, .hoehe = 0, .fps = 1e300, .codec = "ProRes",
       .vorschau = std::nullopt, .sync = "Take 3.wav \u00b7 timecode"},
      {.name = "", .dauer = 0, .codec = "", .vorschau = ""},
      {.name = "B\u00e4r \"1\".mxf", .dauer = nan, .codec = "ARRIRAW", .timecode = "x"},
      {.name = "C.mov", .codec = "ProRes"},
  };
  // The vector converts straight into a ClipListe.
  const ClipListe liste = clips;
  ASSERT_EQ(liste.size(), clips.size());
  const std::vector<Clip> zurueck = liste.liste();
  ASSERT_EQ(zurueck.size(), clips.size());
  for (std::size_t i = 0; i < clips.size(); ++i) {
    EXPECT_EQ(zurueck[i].name, clips[i].name) << i;
    // -0.0 compares equal to 0.0, so only the sign bit shows whether negative zero survived.
    EXPECT_EQ(std::signbit(zurueck[i].dauer), std::signbit(clips[i].dauer)) << i;
    // NaN never equals itself, so two NaNs count as a match here.
    EXPECT_TRUE(zurueck[i].dauer == clips[i].dauer || (std::isnan(zurueck[i].dauer) && std::isnan(clips[i].dauer)));
    EXPECT_EQ(zurueck[i].breite, clips[i].breite) << i;
    EXPECT_EQ(zurueck[i].hoehe, clips[i].hoehe) << i;
    EXPECT_EQ(zurueck[i].fps, clips[i].fps) << i;
    EXPECT_EQ(zurueck[i].codec, clips[i].codec) << i;
    EXPECT_EQ(zurueck[i].timecode, clips[i].timecode) << i;
    EXPECT_EQ(zurueck[i].vorschau, clips[i].vorschau) << i;
    EXPECT_EQ(zurueck[i].sync, clips[i].sync) << i;
    EXPECT_EQ(liste[i].name, clips[i].name) << i;
  }
  EXPECT_EQ(liste.front().name, clips[0].name);
  std::size_t gezaehlt = 0;
  // Clips 0, 1 and 4 use ProRes, which gives the count of 3. They are not all neighbours, so a
  // codec shared by some clips and then dropped must still read back per clip.
  for (const Clip& c : liste) gezaehlt += c.codec == "ProRes";
  EXPECT_EQ(gezaehlt, 3u);
  // The first name alone has 309 characters, so the figure groesse reports must stay well below
  // the sum of all the texts to pass this bound.
  EXPECT_LT(liste.groesse(), 600u);
}

TEST(ClipListe, ChangesMakeANewListAndLeaveCopiesAsTheyWere) {
  ClipListe a = {Clip{.name = "A.mov", .codec = "ProRes"}};
  // The copy is taken before the push, so it must stay at one clip.
  const ClipListe kopie = a;
  a.push_back(Clip{.name = "B.mov", .codec = "ProRes"});
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(a[1].name, "B.mov");
  EXPECT_EQ(a[1].codec, "ProRes");
  EXPECT_EQ(kopie.size(), 1u);
  // Lists compare by their clips, so the copy must now differ from a.
  EXPECT_NE(a, kopie);
  EXPECT_EQ(a, ClipListe({Clip{.name = "A.mov", .codec = "ProRes"}, Clip{.name = "B.mov", .codec = "ProRes"}}));
  // Differs from a only in the second clip's codec, which must be enough to make the lists
  // unequal.
  EXPECT_NE(a, ClipListe({Clip{.name = "A.mov", .codec = "ProRes"}, Clip{.name = "B.mov", .codec = "H.264"}}));
  a.clear();
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a, ClipListe());
  // A cleared list has begin equal to end, like a new one.
  EXPECT_EQ(a.begin(), a.end());
}

}  // namespace
}  // namespace ovrel
