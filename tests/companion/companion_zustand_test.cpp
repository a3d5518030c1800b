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

// The window's history on the phone: it takes the place of the history
// before (and, when a project opened, of the tiles of cards that ended);
// a card's tile coming for the first time takes the place of its failed
// history tile, a finding's history tile stays beside a card copied again;
// the desktop's own members never reach the phone.
TEST(KachelEinordnen, TheHistoryAsTheWindowHasIt) {
  auto verlaufskachel = [](std::string id, std::string fp, std::string zustand, std::string zeit,
                           std::string grund = {}) {
    json k = {{"id", "log:" + id}, {"volume", "CAM"}, {"zustand", zustand}, {"kameramann", "Ilvy"},
              {"karte", 1}, {"zeit", zeit}, {"_fingerprint", fp}};
    if (!grund.empty()) k["_grund"] = grund;
    return k;
  };
  KachelMap m;
  kachel_einordnen(m, json{{"id", "log:alt"}, {"zustand", "done"}});
  kachel_einordnen(m, json{{"id", "fa-1"}, {"zustand", "done"}});
  kachel_einordnen(m, json{{"id", "fb-2"}, {"zustand", "copying"}});
  verlauf_einsetzen(m,
                    {verlaufskachel("f1a", "f1", "error", "2026-12-17T10:00:00Z"),
                     verlaufskachel("f2a", "f2", "error", "2026-12-17T11:00:00Z", "check"),
                     verlaufskachel("f3a", "f3", "done", "2026-12-17T09:00:00Z")},
                    {"done", "error"});
  EXPECT_EQ(ids(kacheln_fuer_push(m)), (std::vector<std::string>{"log:f2a", "log:f1a", "log:f3a", "fb-2"}));
  for (const json& k : kacheln_fuer_push(m))
    for (const auto& [schluessel, wert] : k.items()) EXPECT_FALSE(schluessel.starts_with('_')) << k;

  // Without clearing (the card log came in): tiles of cards that ended stay.
  KachelMap ohne = m;
  kachel_einordnen(ohne, json{{"id", "fa-1"}, {"zustand", "done"}});
  verlauf_einsetzen(ohne, {verlaufskachel("f3a", "f3", "done", "2026-12-17T09:00:00Z")}, {});
  EXPECT_EQ(ids(kacheln_fuer_push(ohne)), (std::vector<std::string>{"log:f3a", "fa-1", "fb-2"}));

  // Cards copied again: the failed run's tile goes, the finding's stays, a
  // verified run's stays; a later event of the same card removes nothing more.
  for (const char* fp : {"f1", "f2", "f3"})
    kachel_einordnen(m, json{{"id", std::string(fp) + "-7"}, {"zustand", "reading"}, {"_fingerprint", fp}});
  EXPECT_EQ(m.count("log:f1a"), 0u);
  EXPECT_EQ(m.count("log:f2a"), 1u);
  EXPECT_EQ(m.count("log:f3a"), 1u);
  // A finding for the same operator and card takes the place of its history tile.
  kachel_einordnen(m, json{{"id", "f2-7"}, {"zustand", "error"}, {"kameramann", "Ilvy"}, {"karte", 1},
                           {"_fingerprint", "f2"}, {"_grund", "check"}});
  EXPECT_EQ(m.count("log:f2a"), 0u);

  // A history tile in place of a running card's failed one: the card keeps its place.
  verlauf_einsetzen(m, {verlaufskachel("f3b", "f3", "error", "2026-12-17T09:30:00Z")}, {});
  EXPECT_EQ(m.count("log:f3b"), 0u);
  EXPECT_EQ(m.count("f3-7"), 1u);
}

TEST(KachelnFuerPush, TheNewestOfAListAsAPushTakesThem) {
  std::vector<json> liste;
  for (int i = 0; i < 45; ++i)
    liste.push_back(kachel("k" + std::to_string(100 + i), "v", "2025-03-01T10:00:" + std::to_string(10 + i) + "Z"));
  liste.push_back(kachel("ohne", "v"));
  auto neueste = neueste_kacheln(liste);
  ASSERT_EQ(neueste.size(), 40u);
  EXPECT_EQ(neueste.front()["id"], "k144");
  EXPECT_EQ(neueste.back()["id"], "k105");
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
