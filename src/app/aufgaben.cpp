/*
 * Worker pool behind the asynchronous commands: `starten` queues a task under the mutex and wakes
 * one worker, and each worker takes tasks in queue order and runs them outside the lock.
 */
#include "app/aufgaben.h"

#include <exception>

#include "base/meldung.h"

namespace ovrel {

Aufgaben::Aufgaben(std::size_t arbeiter) {
  // With zero workers, queued tasks would never run.
  if (arbeiter == 0) arbeiter = 1;
  for (std::size_t i = 0; i < arbeiter; ++i) arbeiter_.emplace_back([this] { arbeiten(); });
}

Aufgaben::~Aufgaben() {
  {
    std::lock_guard lock(mutex_);
    ende_ = true;
  }
  da_.notify_all();
  for (std::thread& t : arbeiter_) t.join();
}

void Aufgaben::starten(std::function<void()> aufgabe) {
  {
    std::lock_guard lock(mutex_);
    schlange_.push_back(std::move(aufgabe));
  }
  da_.notify_one();
}

void Aufgaben::arbeiten() {
  for (;;) {
    std::function<void()> aufgabe;
    {
      std::unique_lock lock(mutex_);
      da_.wait(lock, [&] { return ende_ || !schlange_.empty(); });
      // Only an empty queue ends a worker, so after `ende_` the queued tasks still run before the
      // join.
      if (schlange_.empty()) return;
      aufgabe = std::move(schlange_.front());
      schlange_.pop_front();
    }
    try {
      // Runs without the lock, so `starten` and other workers are not blocked.
      aufgabe();
    } catch (const std::exception& e) {
      melden(std::string("a command's task ended: ") + e.what());
    } catch (...) {
      melden("a command's task ended");
    }
  }
}

}  // namespace ovrel
