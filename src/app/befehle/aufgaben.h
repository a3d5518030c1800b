// The runtime of the asynchronous commands: every task runs on a thread of
// its own from the moment it is started, so a slow task (a stalled web peer)
// never holds up another. `starten` never waits for a task. A task that
// throws is ended quietly (one line to the diagnostics, base/meldung.h).
// Thread-safe. The program's end waits for the tasks, bounded (`abwarten`);
// destroying the runtime waits until every started task has ended.
#pragma once

#include <chrono>
#include <functional>

#include "base/faeden.h"

namespace ovrel {

class Aufgaben {
 public:
  Aufgaben() = default;
  Aufgaben(const Aufgaben&) = delete;
  Aufgaben& operator=(const Aufgaben&) = delete;

  void starten(std::function<void()> aufgabe);
  // Waits until no task runs, at most `hoechstens`; true when none runs.
  bool abwarten(std::chrono::milliseconds hoechstens) { return faeden_.abwarten(hoechstens); }

 private:
  Faeden faeden_;
};

}  // namespace ovrel
