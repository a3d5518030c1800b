// A medium whose file never answers a read (tests/stummes_medium.c),
// mounted in a folder of the test's own for as long as the object lives: a
// process that reads `datei()` waits in the kernel, and can't die, until
// `beenden()`. That kills the medium's driver (its connection goes with it,
// and every read waiting on it fails, so the processes blocked in one end)
// and unmounts the folder; on every way the test ends. Root only.
#pragma once

#include <filesystem>

#include "fuse_treiber.h"

namespace ovrel::test {

class StummesMedium : public FuseTreiber {
 public:
  StummesMedium() : FuseTreiber(OVREL_STUMMES_MEDIUM, "medium", {}) {}

  // The file whose reads never come back.
  std::filesystem::path datei() const { return ziel() / "stumm"; }
};

}  // namespace ovrel::test
