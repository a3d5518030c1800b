#include "karte/kachel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "karte/karte_melden.h"

namespace ovrel {
namespace {

TEST(Kachel, CarriesTheTileUnderTheLinksNames) {
  auto karte = karten_daten(Kartenkopf{"fp", "x", "Ilvy", 3}, "copying", "Copying", NAN);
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

}  // namespace
}  // namespace ovrel
