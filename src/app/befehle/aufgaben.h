// The runtime of the asynchronous commands: every task runs on a thread of
// its own from the moment it is started, so a slow task (a stalled web peer)
// never holds up another. `starten` never waits for a task. A task that
// throws is ended quietly (one line to the diagnostics, base/meldung.h).
// Thread-safe. Destroying the runtime waits until every started task has
// ended (the program never destroys its runtime).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace ovrel {

class Aufgaben {
 public:
  Aufgaben() = default;
  ~Aufgaben();
  Aufgaben(const Aufgaben&) = delete;
  Aufgaben& operator=(const Aufgaben&) = delete;

  void starten(std::function<void()> aufgabe);

 private:
  void beendet();

  mutable std::mutex mutex_;
  std::condition_variable leer_;
  std::size_t laufend_ = 0;
};

}  // namespace ovrel
