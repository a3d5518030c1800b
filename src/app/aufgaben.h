// The runtime of the asynchronous commands: a fixed number of worker threads
// that run queued tasks in the order they were queued. `starten` never waits
// for a task. A task that throws is ended quietly (one line to the diagnostics, base/meldung.h); the
// worker goes on. Thread-safe. Destroying the pool lets the workers finish
// the queued tasks, then joins them (the program never destroys its pool).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ovrel {

class Aufgaben {
 public:
  explicit Aufgaben(std::size_t arbeiter = 4);
  ~Aufgaben();
  Aufgaben(const Aufgaben&) = delete;
  Aufgaben& operator=(const Aufgaben&) = delete;

  void starten(std::function<void()> aufgabe);

 private:
  void arbeiten();

  std::mutex mutex_;
  std::condition_variable da_;
  std::deque<std::function<void()>> schlange_;
  bool ende_ = false;
  std::vector<std::thread> arbeiter_;
};

}  // namespace ovrel
