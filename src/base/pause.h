// The pause between two rounds of a background thread: a wait on a condition
// variable that `stoppen` ends at once, so tests can shorten it and end the
// thread. Thread-safe: one thread waits, any thread stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ovrel {

class Pause {
 public:
  explicit Pause(std::chrono::milliseconds dauer) : dauer_(dauer) {}

  // Waits the pause; false, at once, once stopped.
  bool warten() {
    std::unique_lock lock(mutex_);
    return !cv_.wait_for(lock, dauer_, [this] { return gestoppt_; });
  }

  // Waits at most `hoechstens` (less than the pause, a slice of it); false,
  // at once, once stopped.
  bool kurz_warten(std::chrono::milliseconds hoechstens) {
    std::unique_lock lock(mutex_);
    return !cv_.wait_for(lock, hoechstens, [this] { return gestoppt_; });
  }

  bool gestoppt() {
    std::lock_guard lock(mutex_);
    return gestoppt_;
  }

  std::chrono::milliseconds dauer() const { return dauer_; }

  // Ends the current wait and every later one.
  void stoppen() {
    {
      std::lock_guard lock(mutex_);
      gestoppt_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::chrono::milliseconds dauer_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool gestoppt_ = false;
};

}  // namespace ovrel
