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

}  // namespace
}  // namespace ovrel
