// The copy lock: held by the one card that copies and verifies, for its
// whole copy. A card that waits for it can be woken by a stop request (the
// program ends) and then goes without it. Meets the standard's Lockable, so
// std::unique_lock and std::lock_guard take it. Thread-safe.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace ovrel {

class Kopiersperre {
 public:
  void lock() {
    std::unique_lock l(mutex_);
    frei_.wait(l, [this] { return !belegt_; });
    belegt_ = true;
  }
  // Waits for the lock until `halt` asks to stop; false, and not held, then.
  bool lock(std::stop_token halt) {
    std::unique_lock l(mutex_);
    if (!frei_.wait(l, halt, [this] { return !belegt_; })) return false;
    belegt_ = true;
    return true;
  }
  bool try_lock() {
    std::lock_guard l(mutex_);
    if (belegt_) return false;
    belegt_ = true;
    return true;
  }
  void unlock() {
    {
      std::lock_guard l(mutex_);
      belegt_ = false;
    }
    // Every waiter looks: one woken by its stop just then must not take the turn of another.
    frei_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any frei_;
  bool belegt_ = false;
};

}  // namespace ovrel
