/*
 * Keeps one list entry per worker thread, a jthread plus a done flag, all guarded by one mutex.
 * Each thread sets its own flag under that mutex and wakes the condition variable as its last
 * step. Only flagged entries are ever taken out of the list. They are spliced out under the lock
 * and joined after it is released, so a join never holds up other callers. A std::list is used
 * because the thread keeps an iterator to its own entry, and that iterator stays valid while other
 * entries are spliced away.
 */
#include "base/faeden.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "base/meldung.h"

namespace ovrel {

Faeden::~Faeden() {
  anhalten();
  std::unique_lock lock(sperre_);
  // Every flag must be set before the list goes; swapping it into a local lets the joins run after
  // the unlock, when `weg` is destroyed.
  fertig_.wait(lock, [this] { return std::ranges::all_of(faeden_, [](const Faden& f) { return f.fertig; }); });
  std::list<Faden> weg;
  weg.swap(faeden_);
  lock.unlock();
}  // every body has returned: the threads join at once

void Faeden::einsammeln(std::unique_lock<std::mutex>& lock) {
  std::list<Faden> ende;
  for (auto it = faeden_.begin(); it != faeden_.end();) {
    auto naechster = std::next(it);
    // Splice moves the node itself, so the ended thread's iterator still points at it, now inside
    // `ende`.
    if (it->fertig) ende.splice(ende.end(), faeden_, it);
    it = naechster;
  }
  lock.unlock();
  ende.clear();  // joins threads whose bodies have returned: at most a moment
  lock.lock();
}

bool Faeden::starten(std::string name, Arbeit arbeit) {
  std::unique_lock lock(sperre_);
  if (angehalten_) return false;
  einsammeln(lock);
  // einsammeln released the lock, so `anhalten` may have run in between; without this check a
  // thread could start after the stop.
  if (angehalten_) return false;
  faeden_.emplace_back();
  auto eintrag = std::prev(faeden_.end());
  // If no thread can be had, the empty entry is erased; an entry that is never flagged would make
  // the destructor wait forever.
  try {
    // The thread marks its own entry; entries are only removed once marked.
    eintrag->thread = std::jthread([this, eintrag, name = std::move(name), arbeit = std::move(arbeit)](
                                       std::stop_token halt) {
      try {
        arbeit(halt);
      } catch (const std::exception& e) {
        melden("the " + name + " thread ended: " + e.what());
      } catch (...) {
        melden("the " + name + " thread ended");
      }
      // The flag is set under the mutex so the waiting predicates in `abwarten` and the destructor
      // see it before the notify.
      std::lock_guard l(sperre_);
      eintrag->fertig = true;
      fertig_.notify_all();
    });
  } catch (...) {
    faeden_.erase(eintrag);
    throw;
  }
  return true;
}

void Faeden::anhalten() {
  std::lock_guard lock(sperre_);
  angehalten_ = true;
  for (Faden& f : faeden_) f.thread.request_stop();
}

bool Faeden::abwarten(std::chrono::milliseconds hoechstens) {
  std::unique_lock lock(sperre_);
  // On timeout, wait_for returns the predicate's value. Example: two threads, one ended, one still
  // running after the wait: false, and the ended one is still joined below.
  const bool alle = fertig_.wait_for(lock, hoechstens, [this] {
    return std::ranges::all_of(faeden_, [](const Faden& f) { return f.fertig; });
  });
  einsammeln(lock);
  return alle;
}

std::size_t Faeden::laufend() const {
  std::lock_guard lock(sperre_);
  // Flagged entries not yet collected don't count as running.
  return static_cast<std::size_t>(std::ranges::count_if(faeden_, [](const Faden& f) { return !f.fertig; }));
}

}  // namespace ovrel
