/*
 * Tests that the registry reader and writer agree. A fixture file reads and then writes back to
 * the same bytes, and the written text matches what the Python helper produces. The reader drops
 * unknown members, rejects malformed files, and the counter keys are built from a production and a
 * name.
 */
#include "config/registry.h"

#include <gtest/gtest.h>

#include "python_json.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

// The fixture is found through the compile-time source folder, not the working directory.
const std::string fixture_pfad = std::string(OVREL_SOURCE_DIR) + "/tests/config/fixtures/registry.json";

TEST(RegistryLesen, FixtureRoundTripsByteForByte) {
  std::string text = test::lesen(fixture_pfad);
  auto r = registry_lesen(text);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->operators.at("SN:123"), "Cam \"B\"");
  // 4294967295 is the largest 32-bit unsigned value; one more is rejected in InvalidFiles.
  EXPECT_EQ(r->counters.at("Harbour/Cam \"B\""), 4294967295u);
  // Byte-for-byte equality ties the writer's key order, indentation and escaping to the fixture.
  EXPECT_EQ(registry_text(*r), text);
}

TEST(RegistryText, EmptyRegistryIsFiveLines) {
  // operators, labels and counters are written even when empty, in this order with two-space
  // indent; recorders is left out.
  EXPECT_EQ(registry_text({}), "{\n  \"operators\": {},\n  \"labels\": {},\n  \"counters\": {}\n}");
}

TEST(RegistryText, EqualsWhatPythonWrites) {
  Registry r;
  // The values carry quotes, a backslash, non-ASCII letters and a tab, so escaping is compared
  // too.
  r.operators = {{"SN:1", "Ilvy \"I\""}, {"RED:\\x", "Zoë"}};
  r.labels = {{"SN:1", "ALEXA · SN 1\t"}};
  r.counters = {{"A/B", 0}, {"Köln/Ilvy", 12}};
  r.rekorder = {"SN:1", "MUSTER:A|B|F8"};
  std::vector<std::string> texte = {registry_text(r), registry_text({})};
  EXPECT_EQ(test::python_json(texte, true), texte);
  EXPECT_EQ(registry_lesen(texte[0]), r);
}

TEST(RegistryLesen, OptionalMapsAndSkippedMembers) {
  // Inside a map a repeated key keeps the last value ("B"). An unknown member with nested values
  // is skipped, and labels and counters may be absent.
  auto r = registry_lesen(R"( {"operators":{"a":"A","a":"B"},"extra":[{"x":1}]} )");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->operators.at("a"), "B");
  EXPECT_TRUE(r->labels.empty() && r->counters.empty());
  // 0 and 4294967295 are the two ends of the accepted counter range.
  EXPECT_TRUE(registry_lesen(R"({"operators":{},"counters":{"x":4294967295,"y":0}})"));
  // The recorders are a list of keys, written only when there is one.
  auto mit = registry_lesen(R"({"operators":{},"recorders":["b","a","b"]})");
  ASSERT_TRUE(mit) << mit.error();
  // Duplicates collapse, and the set orders the keys "a", "b".
  EXPECT_EQ(mit->rekorder, (std::set<std::string>{"a", "b"}));
  EXPECT_NE(registry_text(*mit).find("\"recorders\": [\n    \"a\",\n    \"b\"\n  ]"), std::string::npos)
      << registry_text(*mit);
}

TEST(RegistryLesen, InvalidFiles) {
  // Rejected: missing operators, a repeated top-level key, counters that are negative, fractional,
  // written with a point or exponent even when whole, above 4294967295, a string or null, a
  // non-string operator value, trailing text, recorders that aren't a list of strings, a
  // byte-order mark, and a top-level array.
  const char* faelle[] = {
      R"({"labels":{}})",
      R"({"operators":{},"operators":{}})",
      R"({"operators":{},"counters":{"x":-1}})",
      R"({"operators":{},"counters":{"x":3.5}})",
      R"({"operators":{},"counters":{"x":1.0}})",
      R"({"operators":{},"counters":{"x":1e2}})",
      R"({"operators":{},"counters":{"x":4294967296}})",
      R"({"operators":{},"counters":{"x":"1"}})",
      R"({"operators":{},"counters":{"x":null}})",
      R"({"operators":{"k":5}})",
      R"({"operators":{"k":null}})",
      R"({"operators":{}} x)",
      R"({"operators":{},"recorders":{"a":"b"}})",
      R"({"operators":{},"recorders":[1]})",
      "\xEF\xBB\xBF{\"operators\":{}}",
      R"([])",
  };
  for (const char* f : faelle) EXPECT_FALSE(registry_lesen(f)) << f;
  EXPECT_EQ(registry_lesen(R"({"labels":{}})").error(), "missing field `operators`");
}

TEST(ZaehlerSchluessel, TrimsTheProductionOnly) {
  // Only the first argument is trimmed (spaces and the no-break space); the second stays as given,
  // and the two are joined by '/'.
  EXPECT_EQ(zaehler_schluessel("  Harbour\u00a0", " Ilvy "), "Harbour/ Ilvy ");
  // Slashes aren't escaped, so "A/B"+"C" and "A"+"B/C" both give "A/B/C".
  EXPECT_EQ(zaehler_schluessel("A/B", "C"), zaehler_schluessel("A", "B/C"));
}

}  // namespace
}  // namespace ovrel
