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

// A value with its lock held for as long as this lives; what `sperren()`
// hands out here and in nachgeladen.h.
template <class T>
class Gesperrt {
 public:
  Gesperrt(std::unique_lock<std::mutex> lock, T& wert) : lock_(std::move(lock)), wert_(&wert) {}
  T& operator*() const { return *wert_; }
  T* operator->() const { return wert_; }

 private:
  std::unique_lock<std::mutex> lock_;
  T* wert_;
};

template <class T>
class Geschuetzt {
 public:
  // The value under its lock; move it, don't keep it beyond the work at hand.
  using Zugriff = Gesperrt<T>;

  Geschuetzt() = default;
  explicit Geschuetzt(T wert) : wert_(std::move(wert)) {}
  Geschuetzt(const Geschuetzt&) = delete;
  Geschuetzt& operator=(const Geschuetzt&) = delete;

  Zugriff sperren() { return Zugriff(std::unique_lock(mutex_), wert_); }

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
