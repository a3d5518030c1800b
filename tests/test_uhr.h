// A wall clock for tests: it reads `zeit`, a fixed time unless a test hands
// in a function (one that also does something when the clock is read).
#pragma once

#include <chrono>
#include <functional>

#include "platform/dateien.h"
#include "platform/laufwerke.h"
#include "platform/umgebung.h"
#include "platform/wanduhr.h"

namespace ovrel::test {

class TestUhr final : public Wanduhr {
 public:
  using Zeit = std::chrono::system_clock::time_point;
  explicit TestUhr(Zeit fest = {}) : zeit([fest] { return fest; }) {}
  std::chrono::system_clock::time_point jetzt() const override { return zeit(); }

  std::function<Zeit()> zeit;
};

// The machine's files and drives with the clock `uhr`, or another file system.
inline Umgebung mit_uhr(const Wanduhr& uhr, Dateisystem& fs = system_dateisystem()) {
  return {&fs, &system_laufwerke(), &uhr};
}

}  // namespace ovrel::test
