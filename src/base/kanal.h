// A bounded first-in-first-out channel between one sender and one receiver.
//
// `senden` waits while the channel is full and fails once the receiver has
// given up; `empfangen` waits for an item and reports the end after
// `schliessen` once the queue is empty; `versuchen` takes one without
// waiting. All members are thread-safe.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace ovrel {

template <typename T>
class Kanal {
 public:
  explicit Kanal(std::size_t kapazitaet) : kapazitaet_(kapazitaet) {}

  // Queues `wert`; false when the receiver has given up (also while waiting).
  bool senden(T wert) {
    std::unique_lock lock(mutex_);
    platz_frei_.wait(lock, [&] { return aufgegeben_ || schlange_.size() < kapazitaet_; });
    if (aufgegeben_) return false;
    schlange_.push_back(std::move(wert));
    daten_da_.notify_one();
    return true;
  }

  // The sender is done; the receiver sees the end after the queued items.
  void schliessen() {
    std::lock_guard lock(mutex_);
    geschlossen_ = true;
    daten_da_.notify_all();
  }

  // The next item, or nothing at the end.
  std::optional<T> empfangen() {
    std::unique_lock lock(mutex_);
    daten_da_.wait(lock, [&] { return geschlossen_ || !schlange_.empty(); });
    if (schlange_.empty()) return std::nullopt;
    T wert = std::move(schlange_.front());
    schlange_.pop_front();
    platz_frei_.notify_one();
    return wert;
  }

  // The next item if one is queued now; never waits.
  std::optional<T> versuchen() {
    std::lock_guard lock(mutex_);
    if (schlange_.empty()) return std::nullopt;
    T wert = std::move(schlange_.front());
    schlange_.pop_front();
    platz_frei_.notify_one();
    return wert;
  }

  // The receiver leaves: queued items are dropped and every send fails.
  void aufgeben() {
    std::deque<T> weg;
    {
      std::lock_guard lock(mutex_);
      aufgegeben_ = true;
      weg.swap(schlange_);
      platz_frei_.notify_all();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable platz_frei_;
  std::condition_variable daten_da_;
  std::deque<T> schlange_;
  std::size_t kapazitaet_;
  bool geschlossen_ = false;
  bool aufgegeben_ = false;
};

}  // namespace ovrel
