// The relay thread's body: registers the desktop with the relay (at the
// start and then once a day), keeps the newest tile of every card and the
// backup-sync state (from those its start was given on), and pushes the
// state, sealed for the phone, at most every five seconds and at once for a
// final tile or a notification. Every
// failure ends as one line through `fehler_melden` (standard error in the
// application); nothing reaches the page or a caller. Pushes that keep
// failing with the same error are told once, and the first push that works
// again says so in one line.
//
// companion_relay runs on its own thread and owns everything it is given;
// `produktion` is the one thing it calls into shared state with.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "companion/companion_schlange.h"
#include "companion/companion_zustand.h"
#include "companion/kopplung.h"
#include "platform/zufall.h"

namespace ovrel {

// The clocks of the relay loop: the monotonic one for its schedule, the
// calendar for the state's time. Tests move a fake one.
class RelayUhr {
 public:
  virtual ~RelayUhr() = default;
  virtual std::chrono::steady_clock::time_point jetzt() = 0;
  virtual std::chrono::system_clock::time_point utc() = 0;
};

RelayUhr& system_relay_uhr();

struct RelayStart {
  std::string endpunkt;  // the relay address (relay_endpunkt in the application)
  Kopplung kopplung;
  std::string geraetename;  // taken once at the start
  // The production name for each push: the settings' production while a project is open, else "".
  std::function<std::string()> produktion;
  // One line without its line feed.
  std::function<void(std::string_view)> fehler_melden;
  // What the phone was told before this link (companion_kanal_setzen): the
  // first push sends it whole, with what came since.
  CompanionStand stand;
};

// The relay loop; returns once the queue is closed and empty. Never throws.
void companion_relay(RelayStart start, CompanionEingang& eingang, RelayUhr& uhr = system_relay_uhr(),
                     Zufall& zufall = system_zufall());

}  // namespace ovrel
