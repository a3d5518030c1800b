// Running independent tasks on all cores. The tasks must be safe to run side
// by side; an exception in one is caught and leaves only that task undone.
#pragma once

#include <cstddef>
#include <functional>

namespace ovrel {

// The number of tasks `parallel_fuer` runs at once when not told otherwise:
// one per core, at least 1.
std::size_t kerne();

// Calls `aufgabe(i)` for every i below `anzahl` on up to `faeden` threads
// (0: one per core; the calling thread among them), each taking the next
// task when done with one, and returns when all are done.
void parallel_fuer(std::size_t anzahl, const std::function<void(std::size_t)>& aufgabe, std::size_t faeden = 0);

}  // namespace ovrel
