/*
 * Feeds the same JSON texts to two readers: pruefsummen_lesen takes the project's own parsed value
 * and pruefsummen_aus_wert takes an nlohmann value. Both must give the same list or the same error
 * text. pruefsummen_feld must write a "pruefsummen" member as an array in list order.
 */
#include "offload/pruefsummen_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json_schreiben.h"

namespace ovrel {
namespace {

using P = Pruefsumme;

TEST(PruefsummenLesen, KeepsOrderAndRepeatsFailsOnTheFirstBadElement) {
  struct Fall {
    const char* text;
    std::vector<Pruefsumme> liste;
    std::string fehler;
  };
  // Shared tail of every unknown-variant message, listing all names in enumeration order.
  const std::string erwartet = ", expected one of `md5`, `sha1`, `sha256`, `sha512`, `xxh32`, `xxh64`, `xxh128`, `c4`";
  // An empty array gives an empty list, and repeats are kept in place, as with xxh64 twice. A
  // wrong case, a null element or a non-array top level each fail with its own text.
  const Fall faelle[] = {
      {"[]", {}, ""},
      {R"(["xxh64","md5","xxh64"])", {P::Xxh64, P::Md5, P::Xxh64}, ""},
      {R"(["md5","sha1","sha256","sha512","xxh32","xxh64","xxh128","c4"])",
       {P::Md5, P::Sha1, P::Sha256, P::Sha512, P::Xxh32, P::Xxh64, P::Xxh128, P::C4}, ""},
      {R"(["md5","MD5"])", {}, "unknown variant `MD5`" + erwartet},
      {R"(["md5",null])", {}, "invalid type: null, expected a string"},
      {R"("md5")", {}, "invalid type: string \"md5\", expected a sequence"},
      {R"(null)", {}, "invalid type: null, expected a sequence"},
  };
  for (const auto& f : faelle) {
    auto aus_text = pruefsummen_lesen(*json_parsen(f.text));
    auto aus_wert = pruefsummen_aus_wert(nlohmann::json::parse(f.text));
    if (f.fehler.empty()) {
      ASSERT_TRUE(aus_text && aus_wert) << f.text;
      EXPECT_EQ(*aus_text, f.liste);
      EXPECT_EQ(*aus_wert, f.liste);
    } else {
      // Both readers must fail; if either one succeeds, the assertion stops the test.
      ASSERT_FALSE(aus_text || aus_wert) << f.text;
      EXPECT_EQ(aus_text.error(), f.fehler);
      EXPECT_EQ(aus_wert.error(), f.fehler);
    }
  }
}

TEST(PruefsummenFeld, PrettyMemberInListOrder) {
  JsonSchreiber aus(true);
  aus.objekt_anfang();
  // An empty list still writes the member, as an empty array.
  pruefsummen_feld(aus, {});
  pruefsummen_feld(aus, {P::Xxh64, P::Md5});
  aus.objekt_ende();
  // Pretty output indents by two spaces per level, while an empty array stays on one line.
  EXPECT_EQ(aus.ergebnis(), "{\n  \"pruefsummen\": [],\n  \"pruefsummen\": [\n    \"xxh64\",\n    \"md5\"\n  ]\n}");
}

}  // namespace
}  // namespace ovrel
