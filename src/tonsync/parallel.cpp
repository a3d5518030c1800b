/*
 * Hands out the indices below anzahl from one shared atomic counter to helper jthreads and the
 * calling thread. Each worker takes indices until the counter passes anzahl, and the jthreads are
 * joined when the function returns.
 */
#include "tonsync/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace ovrel {

void parallel_fuer(std::size_t anzahl, const std::function<void(std::size_t)>& aufgabe) {
  std::atomic<std::size_t> naechste{0};
  auto arbeiten = [&]() noexcept {
    for (std::size_t i; (i = naechste.fetch_add(1)) < anzahl;) {
      try {
        aufgabe(i);
      } catch (...) {
      }
    }
  };
  // hardware_concurrency may report 0, so at least one worker runs. With 8 cores and 3 tasks, 2
  // helpers start.
  std::size_t kerne = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::jthread> helfer;
  for (std::size_t t = 1; t < std::min(kerne, anzahl); ++t) {
    try {
      helfer.emplace_back(arbeiten);
    } catch (...) {
      break;  // no more threads to be had: the others share the work
    }
  }
  arbeiten();
}

}  // namespace ovrel
