// Running independent tasks on all cores. The tasks must be safe to run side
// by side; an exception in one is caught and leaves only that task undone.
#pragma once

#include <cstddef>
#include <functional>

namespace ovrel {

// Calls `aufgabe(i)` for every i below `anzahl` on up to one thread per core
// (the calling thread among them) and returns when all are done.
void parallel_fuer(std::size_t anzahl, const std::function<void(std::size_t)>& aufgabe);

}  // namespace ovrel
