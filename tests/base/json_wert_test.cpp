/*
 * Checks json_parsen, a strict parser that returns either the tree or an error text. Among other
 * things it refuses a byte-order mark, any text after the one value, NUL bytes, ill-formed UTF-8,
 * lone surrogate escapes, raw control characters, and nesting deeper than 128. In the resulting
 * JsonWert an object keeps its keys in schluessel and the values at the same index in kinder, in
 * text order with duplicates kept. Numbers are told apart as unsigned, negative or floating point.
 * json_aus_nlohmann turns an nlohmann::json into the same tree form.
 */
#include "base/json_wert.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::string_literals;

namespace ovrel {
namespace {

using Art = JsonWert::Art;

TEST(JsonParsen, RefusesWhatTheTreeParserWouldLetThrough) {
  struct Fall {
    std::string text;
    const char* warum;
  };
  const Fall faelle[] = {
      {"\xEF\xBB\xBF{}", "byte-order mark"},
      {"{} x", "trailing text"},
      {"{}{}", "second value"},
      {"{}\0"s, "NUL after the value"},
      {"{\"a\":\"x\0y\"}"s, "NUL inside a string"},
      {"\0{}"s, "NUL before the value"},
      {"", "empty text"},
      {"   ", "only white space"},
      {"{\"a\":\"\xFF\"}", "invalid UTF-8 in a string"},
      {"{\"a\":\"\xC3\"}", "truncated UTF-8 sequence"},
      {"{\"a\":\"\\ud800\"}", "lone surrogate escape"},
      {"{\"a\":\"\t\"}", "raw control character in a string"},
      {"\f{}", "form feed is not white space"},
      {"{\"a\":1,}", "trailing comma"},
      {"[1 2]", "missing comma"},
      {"{'a':1}", "single quotes"},
      {"// x\n{}", "comment"},
      {std::string(200, '[') + std::string(200, ']'), "nesting deeper than 128"},
  };
  for (const auto& f : faelle) {
    auto w = json_parsen(f.text);
    ASSERT_FALSE(w) << f.warum;
    // Each refusal has to come with a non-empty message.
    EXPECT_FALSE(w.error().empty()) << f.warum;
  }
}

TEST(JsonParsen, AcceptsWhiteSpaceAroundOneValue) {
  auto w = json_parsen(" \t\r\n{\"a\": [1, \"x\"]} \r\n\t");
  ASSERT_TRUE(w) << w.error();
  EXPECT_EQ(w->art, Art::Objekt);
  ASSERT_EQ(w->kinder.size(), 1u);
  EXPECT_EQ(w->kinder[0].kinder[1].text, "x");
  EXPECT_TRUE(json_parsen(std::string(128, '[') + std::string(128, ']')));
}

TEST(JsonParsen, KeepsRepeatedKeysInTextOrder) {
  auto w = json_parsen(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->schluessel, (std::vector<std::string>{"b", "a", "b"}));
  // The second "b" keeps its own slot, at index 2, with the value 3.
  EXPECT_EQ(w->kinder[2].natuerlich, 3u);
}

TEST(JsonParsen, TellsNumberKindsApart) {
  struct Fall {
    const char* text;
    Art art;
    std::string art_text;
  };
  const Fall faelle[] = {
      {"0", Art::Natuerlich, "integer `0`"},
      {"18446744073709551615", Art::Natuerlich, "integer `18446744073709551615`"},
      {"-1", Art::Negativ, "integer `-1`"},
      {"-0", Art::Gleitkomma, "floating point `-0.0`"},
      {"1.0", Art::Gleitkomma, "floating point `1.0`"},
      {"1e2", Art::Gleitkomma, "floating point `100.0`"},
      {"18446744073709551616", Art::Gleitkomma, "floating point `1.8446744073709552e+19`"},
      {"true", Art::Wahrheit, "boolean `true`"},
      {"null", Art::Null, "null"},
      {"\"a\\\"b\"", Art::Text, "string \"a\\\"b\""},
      {"[]", Art::Feld, "sequence"},
      {"{}", Art::Objekt, "map"},
  };
  for (const auto& f : faelle) {
    auto w = json_parsen(f.text);
    ASSERT_TRUE(w) << f.text;
    EXPECT_EQ(w->art, f.art) << f.text;
    EXPECT_EQ(json_art_text(*w), f.art_text) << f.text;
  }
}

TEST(JsonAusNlohmann, GivesTheSameTreeAsTheText) {
  auto j = nlohmann::json::parse(R"({"n":-3,"u":7,"f":2.5,"s":"ö","l":[true,null],"o":{}})");
  JsonWert w = json_aus_nlohmann(j);
  ASSERT_EQ(w.art, Art::Objekt);
  // Walks the parallel schluessel and kinder vectors and returns the first value stored under the
  // key. It throws when the key is absent, so the test fails loudly instead of reading past the
  // end.
  auto mitglied = [&](const std::string& k) -> const JsonWert& {
    for (std::size_t i = 0; i < w.schluessel.size(); ++i)
      if (w.schluessel[i] == k) return w.kinder[i];
    throw std::runtime_error(k);
  };
  EXPECT_EQ(mitglied("n").negativ, -3);
  EXPECT_EQ(mitglied("u").art, Art::Natuerlich);
  EXPECT_EQ(mitglied("f").gleitkomma, 2.5);
  EXPECT_EQ(mitglied("s").text, "ö");
  EXPECT_EQ(mitglied("l").kinder[1].art, Art::Null);
  EXPECT_EQ(mitglied("o").art, Art::Objekt);
}

}  // namespace
}  // namespace ovrel
