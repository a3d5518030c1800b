// The machine as the program's upper parts see it: its files, its volumes
// and its clock, handed around as one value. The program makes one from the
// machine's own services (`system_umgebung()`); a test makes one from fakes
// (a faulty medium, a drive combination, a fixed time) and every part it
// hands it to uses them. The three services outlive every Umgebung that
// names them; each is thread-safe.
#pragma once

#include "platform/dateien.h"
#include "platform/laufwerke.h"
#include "platform/wanduhr.h"

namespace ovrel {

struct Umgebung {
  Dateisystem* dateien;
  const Laufwerke* laufwerke;
  const Wanduhr* uhr;

  Dateisystem& fs() const { return *dateien; }
  const Laufwerke& lw() const { return *laufwerke; }
  std::chrono::system_clock::time_point jetzt() const { return uhr->jetzt(); }
};

Umgebung system_umgebung();

}  // namespace ovrel
