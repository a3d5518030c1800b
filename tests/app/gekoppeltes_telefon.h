// A phone paired with the program through a fake relay on 127.0.0.1: the
// companion link runs for the test's AppState as it does in the program, and
// the test reads the states the phone was sent. The link is process-wide:
// one paired phone per test, ended (and waited for) before the relay goes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/befehle/companion.h"
#include "app/dienste/companion_anbindung.h"
#include "companion/companion_kanal.h"
#include "companion/kopplung.h"
#include "fake_relay.h"

namespace ovrel::test {

class GekoppeltesTelefon {
 public:
  explicit GekoppeltesTelefon(const std::shared_ptr<AppState>& app) {
    companion_stoppen();
    companion_stand_vergessen();
    auto ergebnis = companion_koppeln(app, relay.endpunkt());
    EXPECT_TRUE(ergebnis) << ergebnis.error();
    auto kopplung = kopplung_lesen(kopplung_pfad(app->datenordner));
    EXPECT_TRUE(kopplung);
    if (kopplung) relay.schluessel(test_hex(kopplung->key));
  }
  ~GekoppeltesTelefon() { EXPECT_TRUE(companion_beenden(std::chrono::seconds(30))); }
  GekoppeltesTelefon(const GekoppeltesTelefon&) = delete;
  GekoppeltesTelefon& operator=(const GekoppeltesTelefon&) = delete;

  // The last state the phone was sent; null before the first.
  nlohmann::json letzter_zustand() {
    auto pushes = relay.aufrufe("event");
    return pushes.empty() ? nlohmann::json() : pushes.back().zustand;
  }

  // Waits (at most `frist`; the link pushes a change within five seconds)
  // until the phone's last state is one `passt` accepts; gives that state,
  // or the last one after the time is up.
  nlohmann::json warten(const std::function<bool(const nlohmann::json&)>& passt,
                        std::chrono::seconds frist = std::chrono::seconds(30)) {
    const auto ende = std::chrono::steady_clock::now() + frist;
    for (;;) {
      nlohmann::json z = letzter_zustand();
      if ((z.is_object() && passt(z)) || std::chrono::steady_clock::now() > ende) return z;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // The phone's tile `id` in `zustand`; null when it has none.
  static nlohmann::json kachel(const nlohmann::json& zustand, const std::string& id) {
    if (zustand.is_object() && zustand.contains("kacheln"))
      for (const auto& k : zustand["kacheln"])
        if (k.value("id", "") == id) return k;
    return nullptr;
  }

  FakeRelay relay;
};

}  // namespace ovrel::test
