/*
 * Spreads `anzahl` indices over threads that all pull the next index from one shared atomic
 * counter, so a faster thread takes more tasks. The calling thread works too, and each jthread
 * joins when `helfer` goes out of scope.
 */
#include "base/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace ovrel {

std::size_t kerne() { return std::max(1u, std::thread::hardware_concurrency()); }

void parallel_fuer(std::size_t anzahl, const std::function<void(std::size_t)>& aufgabe, std::size_t faeden) {
  std::atomic<std::size_t> naechste{0};
  auto arbeiten = [&]() noexcept {
    // Each index goes to exactly one thread; once the counter passes `anzahl`, every thread stops.
    for (std::size_t i; (i = naechste.fetch_add(1)) < anzahl;) {
      try {
        aufgabe(i);
      } catch (...) {
      }
    }
  };
  if (faeden == 0) faeden = kerne();
  std::vector<std::jthread> helfer;
  // Starts at 1 because the caller is the first worker: with faeden 4 and anzahl 10, three helpers
  // start.
  for (std::size_t t = 1; t < std::min(faeden, anzahl); ++t) {
    try {
      helfer.emplace_back(arbeiten);
    } catch (...) {
      break;  // no more threads to be had: the others share the work
    }
  }
  arbeiten();
}

}  // namespace ovrel
