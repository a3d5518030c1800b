// A value that can be reached only while its lock is held.
//
// `sperren()` hands out a `Zugriff` that holds the lock for as long as it
// lives; `kopie()` and `setzen()` take the lock for one read or one write.
// Thread-safe. Not re-entrant: a thread holding a `Zugriff` must not lock the
// same value again.
#pragma once

#include <mutex>
#include <utility>

namespace ovrel {

template <class T>
class Geschuetzt {
 public:
  // The value under its lock; move it, don't keep it beyond the work at hand.
  class Zugriff {
   public:
    T& operator*() const { return *wert_; }
    T* operator->() const { return wert_; }

   private:
    friend class Geschuetzt;
    Zugriff(std::mutex& m, T& wert) : lock_(m), wert_(&wert) {}
    std::unique_lock<std::mutex> lock_;
    T* wert_;
  };

  Geschuetzt() = default;
  explicit Geschuetzt(T wert) : wert_(std::move(wert)) {}
  Geschuetzt(const Geschuetzt&) = delete;
  Geschuetzt& operator=(const Geschuetzt&) = delete;

  Zugriff sperren() { return Zugriff(mutex_, wert_); }

  T kopie() {
    std::lock_guard lock(mutex_);
    return wert_;
  }

  void setzen(T neu) {
    std::lock_guard lock(mutex_);
    wert_ = std::move(neu);
  }

 private:
  std::mutex mutex_;
  T wert_{};
};

}  // namespace ovrel
