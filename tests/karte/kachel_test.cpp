#include "karte/kachel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include <cmath>

#include "karte/karte_melden.h"

namespace ovrel {
namespace {

TEST(Kachel, CarriesTheTileUnderTheLinksNames) {
  auto karte = karten_daten(Kartenkopf{"fp", "x", "Ilvy", 3}, Kachelzustand::copying, "Copying", NAN);
  auto zeit = std::chrono::sys_days{std::chrono::year{2026} / 5 / 1} + std::chrono::hours{9} +
              std::chrono::minutes{30} + std::chrono::milliseconds{12500};
  auto k = kachel(karte, zeit);
  EXPECT_EQ(k.dump(), nlohmann::json::parse(R"({"fortschritt":null,"id":"fp","kameramann":"Ilvy","karte":3,)"
                                           R"("meldung":"Copying","volume":"x","zeit":"2026-05-01T09:30:12Z",)"
                                           R"("zustand":"copying"})")
                          .dump());
}

TEST(Kachel, OnlyReadingAndCopyingAreNotFinal) {
  for (const char* z : {"reading", "copying"}) EXPECT_FALSE(zustand_endgueltig(z));
  for (const char* z : {"queued", "choose", "decide", "unknown", "error", "done", "dupe", "single", "warn"})
    EXPECT_TRUE(zustand_endgueltig(z)) << z;
}

// Every state has its own text and is read back from it; the page's table
// (ui/app.js.d/20-start.js) knows the same texts.
TEST(Kachel, EveryStateHasOneTextThePageKnows) {
  std::ifstream seite(OVREL_SOURCE_DIR "/ui/app.js.d/20-start.js");
  const std::string js((std::istreambuf_iterator<char>(seite)), std::istreambuf_iterator<char>());
  std::set<std::string_view> texte;
  for (int i = 0; i <= static_cast<int>(Kachelzustand::error); ++i) {
    const auto z = static_cast<Kachelzustand>(i);
    const std::string_view text = zustand_text(z);
    EXPECT_TRUE(texte.insert(text).second) << text;
    EXPECT_EQ(zustand_aus_text(text), z) << text;
    EXPECT_NE(js.find("  " + std::string(text) + ": {"), std::string::npos) << text;
  }
  EXPECT_EQ(zustand_aus_text("Done"), std::nullopt);
}

}  // namespace
}  // namespace ovrel
