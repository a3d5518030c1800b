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
      {"error", {{"konflikt", {{"_0", 3}}}}},
      {"ok", {{"ok", json::object()}}},
      {"Running", {{"ok", json::object()}}},
      {"", {{"ok", json::object()}}},
  };
  for (const auto& [zustand, wert] : faelle) EXPECT_EQ(abgleich_wert(zustand, 3), wert) << zustand;
  EXPECT_EQ(abgleich_wert("conflict", 3).dump(), "{\"konflikt\":{\"_0\":3}}");
}

TEST(CompanionKanal, MessagesReachOnlyARunningLink) {
  companion_stoppen();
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

// The tiles and the sync state handed to a link are kept: a link started in
// its place begins from them, and gets what comes after its start. What
// comes while no link runs is dropped, and a stopped link's state forgotten.
TEST(CompanionKanal, ALinkStartedInPlaceOfAnotherBeginsFromWhatThePhoneWasShown) {
  companion_stoppen();
  const auto kachel = [](const std::string& id, const std::string& zustand) {
    return CompanionNachricht{CompanionNachricht::Karte{
        nlohmann::json{{"id", id}, {"volume", "A001"}, {"zustand", zustand}}, true}};
  };
  companion_senden(kachel("kanal-0", "done"));  // no link: dropped
  EXPECT_TRUE(companion_kanal_setzen(std::make_shared<CompanionSchlange>()).kacheln.empty());
  companion_senden(kachel("kanal-1", "done"));
  abgleich_melden("ok", 0);
  companion_senden(kachel("kanal-1", "error"));
  abgleich_melden("conflict", 2);
  auto schlange = std::make_shared<CompanionSchlange>();
  CompanionStand stand = companion_kanal_setzen(schlange);
  ASSERT_EQ(stand.kacheln.size(), 1u);
  EXPECT_EQ(stand.kacheln["kanal-1"]["zustand"], "error");
  EXPECT_EQ(stand.abgleich, abgleich_wert("conflict", 2));
  EXPECT_TRUE(std::holds_alternative<Zeitablauf>(schlange->warten_bis(std::chrono::steady_clock::now())));
  companion_senden(kachel("kanal-2", "copying"));
  EXPECT_TRUE(std::holds_alternative<CompanionNachricht>(schlange->warten_bis(std::chrono::steady_clock::now())));
  EXPECT_EQ(companion_kanal_setzen(std::make_shared<CompanionSchlange>()).kacheln.size(), 2u);

  companion_stoppen();
  stand = companion_kanal_setzen(std::make_shared<CompanionSchlange>());
  EXPECT_TRUE(stand.kacheln.empty());
  EXPECT_EQ(stand.abgleich, abgleich_wert("off", 0));
  companion_stoppen();
}

}  // namespace
}  // namespace ovrel
