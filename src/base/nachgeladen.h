// A value under a lock that may still be loading: the program's window shows
// before a large file is read, and whoever needs the value waits for it.
//
// `sperren()` and `kopie()` wait until the value is there; `sperren_wenn_da()`
// never waits and hands out nothing while it loads. `zurueckhalten()` marks
// the value as loading (before any other thread can see it), `liefern()` puts
// the loaded value in and wakes every waiting thread. A new value is there at
// once. Thread-safe. Not re-entrant, as Geschuetzt.
#pragma once

#include "base/geschuetzt.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace ovrel {

template <class T>
class Nachgeladen {
 public:
  using Zugriff = Gesperrt<T>;

  Nachgeladen() = default;
  Nachgeladen(const Nachgeladen&) = delete;
  Nachgeladen& operator=(const Nachgeladen&) = delete;

  // The value under its lock, once it is there.
  Zugriff sperren() {
    std::unique_lock lock(mutex_);
    da_cv_.wait(lock, [this] { return da_; });
    return Zugriff(std::move(lock), wert_);
  }

  // The value under its lock, or nothing while it still loads.
  std::optional<Zugriff> sperren_wenn_da() {
    std::unique_lock lock(mutex_);
    if (!da_) return std::nullopt;
    return Zugriff(std::move(lock), wert_);
  }

  T kopie() { return *sperren(); }

  void setzen(T neu) { liefern(std::move(neu)); }

  bool da() {
    std::lock_guard lock(mutex_);
    return da_;
  }

  void zurueckhalten() {
    std::lock_guard lock(mutex_);
    da_ = false;
  }

  void liefern(T neu) {
    {
      std::lock_guard lock(mutex_);
      wert_ = std::move(neu);
      da_ = true;
    }
    da_cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable da_cv_;
  bool da_ = true;
  T wert_{};
};

}  // namespace ovrel
