#include "companion/companion_kanal.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

using namespace std::chrono_literals;

TEST(AbgleichWert, StateTexts) {
  using nlohmann::json;
  const std::pair<std::string, json> faelle[] = {
      {"off", {{"aus", json::object()}}},
      {"running", {{"laeuft", json::object()}}},
      {"conflict", {{"konflikt", {{"_0", 3}}}}},
      {"waiting", {{"laeuft", json::object()}}},
      {"incomplete", {{"konflikt", {{"_0", 3}}}}},
      {"error", {{"aus", json::object()}}},
      {"ok", {{"ok", json::object()}}},
      {"Running", {{"ok", json::object()}}},
      {"", {{"ok", json::object()}}},
  };
  for (const auto& [zustand, wert] : faelle) EXPECT_EQ(abgleich_wert(zustand, 3), wert) << zustand;
  EXPECT_EQ(abgleich_wert("conflict", 3).dump(), "{\"konflikt\":{\"_0\":3}}");
}

TEST(CompanionKanal, MessagesReachOnlyARunningLink) {
  companion_stoppen();
  companion_stand_vergessen();
  EXPECT_FALSE(companion_kanal_belegt());
  companion_senden(CompanionNachricht{CompanionNachricht::Mitteilung{"t", "b"}});  // dropped, no effect

  auto erste = std::make_shared<CompanionSchlange>();
  companion_kanal_setzen(erste);
  EXPECT_TRUE(companion_kanal_belegt());
  abgleich_melden("running", 0);

  // A restart closes the old queue: its thread still gets what was queued, then the end.
  auto zweite = std::make_shared<CompanionSchlange>();
  companion_kanal_setzen(zweite);
  companion_senden(CompanionNachricht{CompanionNachricht::Mitteilung{"t", "b"}});
  auto a = erste->warten_bis(std::chrono::steady_clock::now());
  ASSERT_TRUE(std::holds_alternative<CompanionNachricht>(a));
  EXPECT_EQ(std::get<CompanionNachricht::Abgleich>(std::get<CompanionNachricht>(a).inhalt).wert,
            abgleich_wert("running", 0));
  EXPECT_TRUE(std::holds_alternative<Geschlossen>(erste->warten_bis(std::chrono::steady_clock::now() + 1h)));
  EXPECT_TRUE(std::holds_alternative<CompanionNachricht>(zweite->warten_bis(std::chrono::steady_clock::now())));
  EXPECT_TRUE(std::holds_alternative<Zeitablauf>(zweite->warten_bis(std::chrono::steady_clock::now())));

  // A receiver that left makes later messages drop.
  zweite->aufgeben();
  companion_senden(CompanionNachricht{CompanionNachricht::Mitteilung{"t", "b"}});
  EXPECT_TRUE(std::holds_alternative<Zeitablauf>(zweite->warten_bis(std::chrono::steady_clock::now())));

  companion_stoppen();
  EXPECT_FALSE(companion_kanal_belegt());
  EXPECT_TRUE(std::holds_alternative<Geschlossen>(zweite->warten_bis(std::chrono::steady_clock::now() + 1h)));
}

// The tiles and the sync state handed on are kept, whether a link runs or
// not: a link started in place of another, or after none ran (a phone
// unpaired and paired again), begins from them and gets what comes after
// its start. Only a fresh start forgets them.
TEST(CompanionKanal, ALinkStartedLaterBeginsFromEverythingThePhoneWasToldOrMissed) {
  companion_stoppen();
  companion_stand_vergessen();
  const auto kachel = [](const std::string& id, const std::string& zustand) {
    return CompanionNachricht{CompanionNachricht::Karte{
        nlohmann::json{{"id", id}, {"volume", "A001"}, {"zustand", zustand}}, true}};
  };
  companion_senden(kachel("kanal-0", "done"));  // no link: kept for the next
  CompanionStand stand = companion_kanal_setzen(std::make_shared<CompanionSchlange>());
  ASSERT_EQ(stand.kacheln.size(), 1u);
  EXPECT_EQ(stand.kacheln["kanal-0"]["zustand"], "done");
  companion_senden(kachel("kanal-1", "done"));
  abgleich_melden("ok", 0);
  companion_senden(kachel("kanal-1", "error"));
  abgleich_melden("conflict", 2);
  auto schlange = std::make_shared<CompanionSchlange>();
  stand = companion_kanal_setzen(schlange);
  ASSERT_EQ(stand.kacheln.size(), 2u);
  EXPECT_EQ(stand.kacheln["kanal-1"]["zustand"], "error");
  EXPECT_EQ(stand.abgleich, abgleich_wert("conflict", 2));
  EXPECT_TRUE(std::holds_alternative<Zeitablauf>(schlange->warten_bis(std::chrono::steady_clock::now())));
  companion_senden(kachel("kanal-2", "copying"));
  EXPECT_TRUE(std::holds_alternative<CompanionNachricht>(schlange->warten_bis(std::chrono::steady_clock::now())));
  EXPECT_EQ(companion_kanal_setzen(std::make_shared<CompanionSchlange>()).kacheln.size(), 3u);

  // Unpaired: the link stops, and what comes meanwhile is kept too.
  companion_stoppen();
  companion_senden(kachel("kanal-3", "error"));
  abgleich_melden("running", 0);
  stand = companion_kanal_setzen(std::make_shared<CompanionSchlange>());
  EXPECT_EQ(stand.kacheln.size(), 4u);
  EXPECT_EQ(stand.abgleich, abgleich_wert("running", 0));

  companion_stoppen();
  companion_stand_vergessen();
  stand = companion_kanal_setzen(std::make_shared<CompanionSchlange>());
  EXPECT_TRUE(stand.kacheln.empty());
  EXPECT_EQ(stand.abgleich, abgleich_wert("off", 0));
  companion_stoppen();
}

// A sync state asked for again and again reaches the link once per change.
TEST(CompanionKanal, AnUnchangedSyncStateIsNotSentAgain) {
  companion_stoppen();
  companion_stand_vergessen();
  auto schlange = std::make_shared<CompanionSchlange>();
  companion_kanal_setzen(schlange);
  for (const char* zustand : {"off", "running", "running", "waiting", "ok", "ok", "conflict"})
    abgleich_aendern(zustand, 1);
  companion_stoppen();
  std::vector<nlohmann::json> erhalten;
  for (;;) {
    auto e = schlange->warten_bis(std::chrono::steady_clock::now());
    auto* n = std::get_if<CompanionNachricht>(&e);
    if (!n) break;
    erhalten.push_back(std::get<CompanionNachricht::Abgleich>(n->inhalt).wert);
  }
  EXPECT_EQ(erhalten, (std::vector<nlohmann::json>{abgleich_wert("running", 0), abgleich_wert("ok", 0),
                                                   abgleich_wert("conflict", 1)}));
  companion_stand_vergessen();
}

}  // namespace
}  // namespace ovrel
