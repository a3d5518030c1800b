/*
 * Drives `companion_relay` against `test::FakeRelay` with a scripted inbox and a test clock that
 * moves only while the inbox waits, so the time of every recorded request is exact to the
 * millisecond. The fixture points the fake at the clock's `ms` and gives it the pairing key, then
 * `laufen` runs the relay until the script's queue closes and checks each recorded call's
 * signature. Tests queue messages and actions at fixed times, then compare the recorded calls'
 * times and bodies, and the log lines collected.
 */
#include "companion/companion_relay.h"

#include <deque>

#include <gtest/gtest.h>

#include "companion/companion_kanal.h"
#include "companion/hex.h"
#include "fake_relay.h"

namespace ovrel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const Kopplung kopplung{"00112233445566778899aabbccddeeff",
                        "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
                        "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f"};

// A clock that moves only when the script's inbox waits.
class TestUhr final : public RelayUhr {
 public:
  // Steady time and UTC are both derived from the one `ms` counter, so they always move together.
  std::chrono::steady_clock::time_point jetzt() override { return start + std::chrono::milliseconds(ms.load()); }
  std::chrono::system_clock::time_point utc() override {
    // UTC begins at midnight of a fixed day, so a push at ms 6500 is stamped with second 06; the
    // test at 375 expects this, because the text carries whole seconds only.
    return std::chrono::sys_days(std::chrono::year(2025) / 3 / 1) + std::chrono::milliseconds(ms.load());
  }
  const std::chrono::steady_clock::time_point start{100h};
  // Atomic, because the fake relay reads it through the pointer the fixture hands over.
  std::atomic<std::int64_t> ms{0};
};

// Hands out messages and runs actions at fixed times of the test clock; the
// queue closes after the last step.
class SkriptEingang final : public CompanionEingang {
 public:
  explicit SkriptEingang(TestUhr& uhr) : uhr_(uhr) {}

  void nachricht(std::chrono::milliseconds zeit, CompanionNachricht n) { schritte_.push_back({zeit, std::move(n), {}}); }
  void aktion(std::chrono::milliseconds zeit, std::function<void()> a) { schritte_.push_back({zeit, {}, std::move(a)}); }
  // A no-op action that lets the clock reach the given time. Once it is taken the deque is empty,
  // so the next wait returns `Geschlossen` and the run ends.
  void ende(std::chrono::milliseconds zeit) { aktion(zeit, [] {}); }

  // Steps are taken in the order they were added. When the next step lies past `bis`, the clock
  // jumps to `bis` and the wait times out; for example, a wait until 4.5 s with the next step at 7
  // s sets `ms` to 4500. Otherwise the clock moves to the step's time and the step is consumed.
  Empfangen warten_bis(std::chrono::steady_clock::time_point bis) override {
    for (;;) {
      if (schritte_.empty()) return Geschlossen{};
      Schritt& s = schritte_.front();
      if (uhr_.start + s.zeit > bis) {
        uhr_.ms = std::chrono::duration_cast<std::chrono::milliseconds>(bis - uhr_.start).count();
        return Zeitablauf{};
      }
      // The max keeps the clock from going back when a step's time lies before the current one.
      uhr_.ms = std::max<std::int64_t>(uhr_.ms, s.zeit.count());
      // The step is moved out before `pop_front`, because `s` refers to the front element that the
      // pop destroys.
      Schritt schritt = std::move(s);
      schritte_.pop_front();
      // A message ends the wait. An action runs inside the same wait and the loop goes on, so
      // steps such as stopping the fake relay happen at their time unseen by the relay thread.
      if (schritt.nachricht) return std::move(*schritt.nachricht);
      schritt.aktion();
    }
  }

 private:
  struct Schritt {
    std::chrono::milliseconds zeit;
    std::optional<CompanionNachricht> nachricht;
    std::function<void()> aktion;
  };
  TestUhr& uhr_;
  std::deque<Schritt> schritte_;
};

// `endgueltig` marks a final tile, which the test at 375 shows is pushed at once instead of
// waiting.
CompanionNachricht karte(const std::string& id, const std::string& zustand, bool endgueltig) {
  return {CompanionNachricht::Karte{
      json{{"id", id}, {"volume", "A001"}, {"zustand", zustand}, {"zeit", "2025-03-01T00:00:01Z"}}, endgueltig}};
}
CompanionNachricht mitteilung(const std::string& title) {
  return {CompanionNachricht::Mitteilung{title, "Card A001 verified"}};
}

class CompanionRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    relay_.uhr_ms = &uhr_.ms;
    relay_.schluessel(hex_dekodieren(kopplung.key));
  }

  // The default `produktion` becomes a function returning that text. Log lines from the relay are
  // collected in `zeilen_`. The call returns only after the inbox reports `Geschlossen`.
  void laufen(std::string produktion = "", CompanionStand stand = {}) {
    RelayStart start{relay_.endpunkt(), kopplung, "Büro-PC", [produktion] { return produktion; },
                     [this](std::string_view zeile) { zeilen_.emplace_back(zeile); }, std::move(stand)};
    companion_relay(std::move(start), eingang_, uhr_);
    for (const auto& a : relay_.aufrufe()) EXPECT_TRUE(a.signatur_ok) << a.aktion;
  }

  std::vector<std::int64_t> push_zeiten() {
    std::vector<std::int64_t> v;
    // These are the times, in order, of every recorded "event" call.
    for (const auto& a : relay_.aufrufe("event")) v.push_back(a.zeit_ms);
    return v;
  }

  TestUhr uhr_;
  SkriptEingang eingang_{uhr_};
  test::FakeRelay relay_;
  std::vector<std::string> zeilen_;
};

TEST_F(CompanionRelayTest, RegistersThenPushesTheFirstStateAfterOneSecond) {
  eingang_.ende(20s);
  laufen("Dreh 1");
  auto anmeldungen = relay_.aufrufe("register");
  ASSERT_EQ(anmeldungen.size(), 1u);
  EXPECT_EQ(anmeldungen[0].zeit_ms, 0);
  // This compares the exact raw text of the registration body, which the test at 724 shows
  // otherwise also carries a code hash.
  EXPECT_EQ(anmeldungen[0].roh, "{\"mac\":\"" + kopplung.mac_id + "\",\"secret\":\"" + kopplung.secret + "\"}");
  auto pushes = relay_.aufrufe("event");
  ASSERT_EQ(pushes.size(), 1u);  // an idle link makes no further request
  EXPECT_EQ(pushes[0].zeit_ms, 1000);
  EXPECT_EQ(pushes[0].body["mac"], kopplung.mac_id);
  // With no notification to carry, the `push` member is an empty text.
  EXPECT_EQ(pushes[0].body["push"], "");
  EXPECT_EQ(pushes[0].zustand, json::parse(R"({"abgleich":{"aus":{}},"aktualisiert":"2025-03-01T00:00:01Z",
      "id":"00112233445566778899aabbccddeeff","kacheln":[],"name":"Büro-PC","online":true,"produktion":"Dreh 1"})"));
  EXPECT_TRUE(zeilen_.empty());
}

// A link started afresh (a settings save restarts it) pushes what the phone
// was shown before: every tile and the backup sync's state, then what came since.
TEST_F(CompanionRelayTest, ALinkStartedAfreshPushesTheStateItWasGiven) {
  CompanionStand stand;
  kachel_einordnen(stand.kacheln, std::get<CompanionNachricht::Karte>(karte("f1", "error", true).inhalt).kachel);
  stand.abgleich = abgleich_wert("ok", 0);
  eingang_.nachricht(7s, karte("f2", "done", true));
  eingang_.ende(20s);
  laufen("Dreh 1", std::move(stand));
  auto pushes = relay_.aufrufe("event");
  ASSERT_EQ(pushes.size(), 2u);
  EXPECT_EQ(pushes[0].zeit_ms, 1000);
  EXPECT_EQ(pushes[0].zustand["abgleich"], abgleich_wert("ok", 0));
  ASSERT_EQ(pushes[0].zustand["kacheln"].size(), 1u);
  EXPECT_EQ(pushes[0].zustand["kacheln"][0]["id"], "f1");
  EXPECT_EQ(pushes[0].zustand["kacheln"][0]["zustand"], "error");
  EXPECT_EQ(pushes[1].zustand["abgleich"], abgleich_wert("ok", 0));
  EXPECT_EQ(pushes[1].zustand["kacheln"].size(), 2u);
}

TEST_F(CompanionRelayTest, ChangesWaitFiveSecondsFinalTilesAndNotificationsGoAtOnce) {
  eingang_.nachricht(3s, karte("f1", "copying", false));
  eingang_.nachricht(3500ms, CompanionNachricht{CompanionNachricht::Abgleich{abgleich_wert("conflict", 3)}});
  // The final tile at 7 s goes out at once. The notifications at 8 s and 8.5 s each get a push of
  // their own, with no five-second wait between them.
  eingang_.nachricht(7s, karte("f1", "done", true));
  eingang_.nachricht(8s, mitteilung("Eins"));
  eingang_.nachricht(8500ms, mitteilung("Zwei"));
  eingang_.ende(9s);
  laufen();
  // The time-outs after the message at 3.5 s fall on 4.5, 5.5 and 6.5 s.
  EXPECT_EQ(push_zeiten(), (std::vector<std::int64_t>{1000, 6500, 7000, 8000, 8500}));
  auto pushes = relay_.aufrufe("event");
  ASSERT_EQ(pushes.size(), 5u);
  // The copying tile from 3 s and the conflict state from 3.5 s arrive together in this one push.
  EXPECT_EQ(pushes[1].zustand["kacheln"][0]["zustand"], "copying");
  EXPECT_EQ(pushes[1].zustand["abgleich"], json::parse(R"({"konflikt":{"_0":3}})"));
  EXPECT_EQ(pushes[1].zustand["aktualisiert"], "2025-03-01T00:00:06Z");
  EXPECT_EQ(pushes[2].zustand["kacheln"][0]["zustand"], "done");
  EXPECT_FALSE(pushes[2].push);
  EXPECT_EQ(pushes[3].push, json::parse(R"({"body":"Card A001 verified","title":"Eins"})"));
  // The encoded notification text in the request body must have a length that is a multiple of
  // four.
  EXPECT_EQ(pushes[3].body["push"].get<std::string>().size() % 4, 0u);
  EXPECT_EQ(pushes[4].push, json::parse(R"({"body":"Card A001 verified","title":"Zwei"})"));
  EXPECT_EQ(pushes[4].zustand["kacheln"].size(), 1u);
}

TEST_F(CompanionRelayTest, TheSameSyncStateAgainIsNoChange) {
  // "off" equals the state already pushed at 1 s, so it makes no push. The repeat of "incomplete"
  // at 20 s is also no change.
  eingang_.nachricht(2s, CompanionNachricht{CompanionNachricht::Abgleich{abgleich_wert("off", 0)}});
  eingang_.nachricht(8s, CompanionNachricht{CompanionNachricht::Abgleich{abgleich_wert("incomplete", 2)}});
  eingang_.nachricht(20s, CompanionNachricht{CompanionNachricht::Abgleich{abgleich_wert("incomplete", 2)}});
  eingang_.ende(30s);
  laufen();
  EXPECT_EQ(push_zeiten(), (std::vector<std::int64_t>{1000, 8000}));
  EXPECT_EQ(relay_.aufrufe("event")[1].zustand["abgleich"], json::parse(R"({"konflikt":{"_0":2}})"));
}

TEST_F(CompanionRelayTest, TheProgramsEndIsPushedAtOnceAsOffline) {
  auto gepusht = std::make_shared<std::promise<void>>();
  auto fertig = gepusht->get_future();
  eingang_.nachricht(2s, karte("f1", "copying", false));
  // The end message is pushed at once at 3 s, not after a wait. It carries the copying tile still
  // pending, and it fulfils the promise.
  eingang_.nachricht(3s, CompanionNachricht{CompanionNachricht::Ende{gepusht}});
  eingang_.ende(4s);
  laufen();
  EXPECT_EQ(fertig.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(push_zeiten(), (std::vector<std::int64_t>{1000, 3000}));
  auto letzter = relay_.aufrufe("event").back().zustand;
  EXPECT_EQ(letzter["online"], false);
  EXPECT_EQ(letzter["kacheln"][0]["zustand"], "copying");
}

TEST_F(CompanionRelayTest, AChangeWaitingForItsTurnIsDroppedWhenTheLinkStops) {
  eingang_.nachricht(2s, karte("f1", "copying", false));
  // The copying tile from 2 s is still waiting when the queue closes at 3 s, so it is never
  // pushed.
  eingang_.ende(3s);
  laufen();
  EXPECT_EQ(push_zeiten(), (std::vector<std::int64_t>{1000}));
}

TEST_F(CompanionRelayTest, AFailedRegistrationWaitsADay) {
  relay_.fehler("register", 500, "");
  // The end falls 500 ms past one day, so the clock reaches the second registration at exactly
  // 86,400,000 ms.
  eingang_.ende(86'400'500ms);
  laufen();
  auto anmeldungen = relay_.aufrufe("register");
  ASSERT_EQ(anmeldungen.size(), 2u);
  EXPECT_EQ(anmeldungen[1].zeit_ms, 86'400'000);
  EXPECT_EQ(push_zeiten(), (std::vector<std::int64_t>{1000}));  // pushes go on meanwhile
  EXPECT_EQ(zeilen_, (std::vector<std::string>(2, "Companion: Anmeldung beim Relay: Relay error 500")));
}

TEST_F(CompanionRelayTest, AFailedPushIsRepeatedFiveSecondsLaterWithItsNotification) {
  // The first push fails at 1 s and the notification's push fails at 2 s. The fake recovers at 2.5
  // s, and the retry at 7 s, five seconds after the last failure, carries the notification. The
  // same error twice is logged once.
  relay_.fehler("event", 503, R"({"error":"Relay busy"})");
  eingang_.nachricht(2s, mitteilung("Eins"));
  eingang_.aktion(2500ms, [this] { relay_.kein_fehler(); });
  eingang_.ende(10s);
  laufen();
  EXPECT_EQ(push_zeiten(), (std::vector<std::int64_t>{1000, 2000, 7000}));
  auto pushes = relay_.aufrufe("event");
  ASSERT_EQ(pushes.size(), 3u);
  EXPECT_EQ(pushes[1].push, json::parse(R"({"body":"Card A001 verified","title":"Eins"})"));
  // The phone gets the notification the failed push carried, once.
  EXPECT_EQ(pushes[2].push, json::parse(R"({"body":"Card A001 verified","title":"Eins"})"));
  EXPECT_EQ(zeilen_, (std::vector<std::string>{"Companion: Senden: Relay busy",
                                               "Companion: Senden: the relay takes the state again"}));
}

TEST_F(CompanionRelayTest, ARelayThatKeepsFailingIsToldOncePerChangeOfItsError) {
  relay_.fehler("event", 503, R"({"error":"Relay busy"})");
  eingang_.aktion(30s, [this] { relay_.fehler("event", 500, ""); });
  eingang_.ende(60s);
  laufen();
  // Over 60 s, retries every five seconds make at least ten calls. A line is logged only when the
  // error text changes, here from the busy message to error 500.
  EXPECT_GE(relay_.aufrufe("event").size(), 10u) << "the pushes are still tried every five seconds";
  EXPECT_EQ(zeilen_, (std::vector<std::string>{"Companion: Senden: Relay busy", "Companion: Senden: Relay error 500"}));
}

TEST_F(CompanionRelayTest, TheRelayGoingAwayLosesNoFinalTile) {
  eingang_.aktion(2s, [this] { relay_.stoppen(); });
  eingang_.nachricht(3s, karte("f1", "done", true));
  eingang_.aktion(4s, [this] { relay_.starten(); });
  eingang_.ende(12s);
  laufen();
  // The attempt at 3 s finds no relay and leaves no recorded call. The retry five seconds later,
  // at 8 s, delivers the final tile.
  EXPECT_EQ(push_zeiten(), (std::vector<std::int64_t>{1000, 8000}));
  auto pushes = relay_.aufrufe("event");
  ASSERT_EQ(pushes.size(), 2u);
  EXPECT_EQ(pushes[1].zustand["kacheln"][0]["zustand"], "done");
  EXPECT_EQ(zeilen_, (std::vector<std::string>{"Companion: Senden: No connection to 127.0.0.1",
                                               "Companion: Senden: the relay takes the state again"}));
}

// A real queue, closed after one message, still yields that message first, and the run ends with a
// single push that holds the tile. An empty production function yields an empty production text.
TEST_F(CompanionRelayTest, RelayThreadOnARealQueue) {
  auto schlange = std::make_shared<CompanionSchlange>();
  schlange->anhaengen(karte("f1", "done", true));
  schlange->schliessen();
  RelayStart start{relay_.endpunkt(), kopplung, "PC", {}, {}};
  companion_relay(std::move(start), *schlange);
  auto pushes = relay_.aufrufe("event");
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].zustand["kacheln"][0]["id"], "f1");
  EXPECT_EQ(pushes[0].zustand["produktion"], "");
}

}  // namespace
}  // namespace ovrel
