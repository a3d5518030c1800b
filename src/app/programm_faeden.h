// The program's owner of its worker threads: the long-lived ones of the
// start (Frame.io upload, backup sync, drive watcher), the card threads and
// the drive checks. The program's end stops them and waits for them, bounded
// (`programm_faeden().anhalten()`, then `abwarten`); a card thread that is
// copying, or waiting for the copy lock, stops too and resumes on its next
// insert. Thread-safe.
#pragma once

#include "base/faeden.h"

namespace ovrel {

// The program's one, living as long as the process.
Faeden& programm_faeden();

}  // namespace ovrel
