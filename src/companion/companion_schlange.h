// The unbounded first-in-first-out queue between the senders of companion
// messages and one relay thread. The sending side closes it; the receiver
// then gets every message queued before and after that learns the queue is
// closed; a receiver that leaves early makes later messages drop. Appending never waits. All members are thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <variant>

#include "companion/companion_nachricht.h"

namespace ovrel {

// What waiting for the next message gives.
struct Zeitablauf {};
struct Geschlossen {};
using Empfangen = std::variant<CompanionNachricht, Zeitablauf, Geschlossen>;

// Where the relay loop waits for its next message; the relay thread uses a
// CompanionSchlange, tests a script that moves a fake clock.
class CompanionEingang {
 public:
  virtual ~CompanionEingang() = default;
  // The next message, Zeitablauf at `bis` (on the monotonic clock), or
  // Geschlossen once the queue is closed and empty.
  virtual Empfangen warten_bis(std::chrono::steady_clock::time_point bis) = 0;
};

class CompanionSchlange final : public CompanionEingang {
 public:
  // Dropped when the queue is closed or its receiver has left.
  void anhaengen(CompanionNachricht n) {
    std::lock_guard lock(mutex_);
    if (geschlossen_ || aufgegeben_) return;
    schlange_.push_back(std::move(n));
    da_.notify_one();
  }

  void schliessen() {
    std::lock_guard lock(mutex_);
    geschlossen_ = true;
    da_.notify_all();
  }

  // The receiver leaves: queued messages are dropped and later ones refused.
  void aufgeben() {
    std::deque<CompanionNachricht> weg;
    std::lock_guard lock(mutex_);
    aufgegeben_ = true;
    weg.swap(schlange_);
  }

  Empfangen warten_bis(std::chrono::steady_clock::time_point bis) override {
    std::unique_lock lock(mutex_);
    da_.wait_until(lock, bis, [&] { return geschlossen_ || !schlange_.empty(); });
    if (!schlange_.empty()) {
      CompanionNachricht n = std::move(schlange_.front());
      schlange_.pop_front();
      return n;
    }
    if (geschlossen_) return Geschlossen{};
    return Zeitablauf{};
  }

 private:
  std::mutex mutex_;
  std::condition_variable da_;
  std::deque<CompanionNachricht> schlange_;
  bool geschlossen_ = false;
  bool aufgegeben_ = false;
};

}  // namespace ovrel
