// The owner of worker threads that must end before the program does. Each
// thread it starts gets a stop token; `anhalten` asks every one to stop (a
// body that waits registers a std::stop_callback to wake itself) and starts
// no more; `abwarten` waits, bounded, until they have ended and joins them.
// A thread that ends by itself is joined at the next start or wait. An
// exception leaving a body ends its thread with one diagnostic line
// (base/meldung.h).
//
// Thread-safe. The destructor stops and joins every thread; it must not run
// on one of them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace ovrel {

class Faeden {
 public:
  using Arbeit = std::function<void(std::stop_token)>;

  Faeden() = default;
  ~Faeden();
  Faeden(const Faeden&) = delete;
  Faeden& operator=(const Faeden&) = delete;

  // Runs `arbeit` on a thread of its own, named `name` in diagnostics.
  // False, and nothing started, after `anhalten`; std::system_error when no
  // thread can be had.
  bool starten(std::string name, Arbeit arbeit);
  // Asks every running thread to stop; later starts are refused.
  void anhalten();
  // Waits until no thread runs, at most `hoechstens`, and joins the ended
  // ones; true when none runs any more.
  bool abwarten(std::chrono::milliseconds hoechstens);
  // How many threads have not ended yet.
  std::size_t laufend() const;

 private:
  struct Faden {
    std::jthread thread;
    bool fertig = false;
  };
  void einsammeln(std::unique_lock<std::mutex>& lock);

  mutable std::mutex sperre_;
  std::condition_variable fertig_;
  std::list<Faden> faeden_;
  bool angehalten_ = false;
};

}  // namespace ovrel
