#include "companion/companion_zustand.h"

#include <gtest/gtest.h>

#include "companion/relay_post.h"

namespace ovrel {
namespace {

using nlohmann::json;

json kachel(const std::string& id, json volume, json zeit = nullptr) {
  json k = {{"id", id}, {"volume", volume}, {"zustand", "copying"}};
  if (!zeit.is_null()) k["zeit"] = zeit;
  return k;
}

std::vector<std::string> ids(const json& kacheln) {
  std::vector<std::string> v;
  for (const json& k : kacheln) v.push_back(k.value("id", ""));
  return v;
}

TEST(KachelEinordnen, VolumeTilesGiveWayToTheirFingerprint) {
  KachelMap m;
  kachel_einordnen(m, kachel("vol:/media/A", "A"));
  kachel_einordnen(m, kachel("vol:/media/B", "B"));
  kachel_einordnen(m, kachel("vol:/media/A2", "A"));  // a "vol:" tile removes nothing
  EXPECT_EQ(m.size(), 3u);
  kachel_einordnen(m, kachel("f1", "A"));
  EXPECT_EQ(ids(kacheln_fuer_push(m)), (std::vector<std::string>{"f1", "vol:/media/B"}));
  json neu = kachel("f1", "A");
  neu["zustand"] = "done";
  kachel_einordnen(m, neu);
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m["f1"]["zustand"], "done");

  // A missing volume equals a null one; a tile without a text id sits under "".
  kachel_einordnen(m, json{{"id", "vol:x"}});
  kachel_einordnen(m, json{{"id", 7}, {"volume", nullptr}});
  EXPECT_EQ(m.count("vol:x"), 0u);
  EXPECT_EQ(m.count(""), 1u);
}

TEST(KachelnFuerPush, NewestFirstThenWithoutTimeAtMost40) {
  KachelMap m;
  kachel_einordnen(m, kachel("b", "1", "2025-03-01T10:00:00Z"));
  kachel_einordnen(m, kachel("a", "2", "2025-03-01T10:00:00Z"));
  kachel_einordnen(m, kachel("c", "3", "2025-03-01T11:00:00Z"));
  kachel_einordnen(m, kachel("d", "4"));
  kachel_einordnen(m, kachel("0", "5", 5));  // "zeit" that is not text
  EXPECT_EQ(ids(kacheln_fuer_push(m)), (std::vector<std::string>{"c", "a", "b", "0", "d"}));

  KachelMap voll;
  for (int i = 0; i < 40; ++i) kachel_einordnen(voll, kachel("k" + std::to_string(100 + i), std::to_string(i), "2025-03-01T10:00:" + std::to_string(10 + i) + "Z"));
  kachel_einordnen(voll, kachel("ohne", "x"));
  auto feld = kacheln_fuer_push(voll);
  EXPECT_EQ(feld.size(), 40u);
  EXPECT_EQ(ids(feld).front(), "k139");
  EXPECT_EQ(std::ranges::count(ids(feld), "ohne"), 0);

  kachel_einordnen(voll, kachel("ohne", "x", "2025-03-01T10:00:59Z"));
  feld = kacheln_fuer_push(voll);
  EXPECT_EQ(ids(feld).front(), "ohne");
  EXPECT_EQ(std::ranges::count(ids(feld), "k100"), 0);  // the oldest is left out
}

TEST(CompanionZustand, SevenMembersInKeyOrder) {
  json z = companion_zustand({"mac", "Büro", "Film", json{{"aus", json::object()}}, json::array(),
                              std::chrono::sys_days(std::chrono::year(2025) / 3 / 1) + std::chrono::hours(14) +
                                  std::chrono::minutes(5) + std::chrono::seconds(9) + std::chrono::milliseconds(900)});
  EXPECT_EQ(kompakter_json_text(z),
            "{\"abgleich\":{\"aus\":{}},\"aktualisiert\":\"2025-03-01T14:05:09Z\",\"id\":\"mac\",\"kacheln\":[],"
            "\"name\":\"Büro\",\"online\":true,\"produktion\":\"Film\"}");
}

}  // namespace
}  // namespace ovrel
