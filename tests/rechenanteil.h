// How busy the machine is, as a test's own thread finds it: for bounds on
// wall-clock time that hold on a quiet machine and, stretched by as much as
// the machine stretches work, on a busy one.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace ovrel::test {

// This thread's time on a CPU.
inline std::chrono::nanoseconds cpu_zeit() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Keeps this thread busy for `dauer` and gives how many times longer than
// its time on a CPU that took: 1 on a quiet machine, about n+1 where a core
// runs n busy loops beside it.
inline double cpu_anteil_kehrwert(std::chrono::milliseconds dauer) {
  using Uhr = std::chrono::steady_clock;
  const auto beginn = Uhr::now();
  const auto cpu_beginn = cpu_zeit();
  volatile std::uint64_t x = 0;
  while (Uhr::now() - beginn < dauer)
    for (int i = 0; i < 10000; ++i) x = x + 1;
  const auto wand = Uhr::now() - beginn;
  const auto cpu = std::max<std::chrono::nanoseconds>(cpu_zeit() - cpu_beginn, std::chrono::milliseconds(1));
  return std::max(1.0, static_cast<double>(wand.count()) / static_cast<double>(cpu.count()));
}

}  // namespace ovrel::test
