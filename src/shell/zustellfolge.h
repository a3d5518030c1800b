// The order of what the page hears and what the desktop shows: every event
// handed to the page draws a number, and a notification waits until the page
// has handled every event handed before it, so "Card 01 verified" never
// shows while its tile still says Copying. Events handed after the
// notification are not waited for. The wait is bounded: a page that doesn't
// answer holds no notification back for long. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ovrel {

class Zustellfolge {
 public:
  // An event is handed to the page.
  void gesendet() {
    std::lock_guard lock(mutex_);
    ++gesendet_;
  }
  // The page has handled an event (or it was dropped on the way).
  void zugestellt() {
    {
      std::lock_guard lock(mutex_);
      ++zugestellt_;
    }
    bereit_.notify_all();
  }
  // Waits until the page has handled as many events as were handed so far,
  // at most `hoechstens`; true when it has.
  bool abwarten(std::chrono::milliseconds hoechstens) {
    std::unique_lock lock(mutex_);
    const std::uint64_t bis = gesendet_;
    return bereit_.wait_for(lock, hoechstens, [&] { return zugestellt_ >= bis; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable bereit_;
  std::uint64_t gesendet_ = 0;
  std::uint64_t zugestellt_ = 0;
};

}  // namespace ovrel
