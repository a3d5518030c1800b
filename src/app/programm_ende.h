// The end of the program, however it is asked for (the window closed, the
// page's `beenden`, SIGTERM, SIGINT or SIGHUP), once the main loop has
// returned: every worker is asked to stop (the sound sync at its next step,
// the companion link after what was queued, the backup sync, the drive
// watcher and the upload worker at once, card threads between their steps,
// writing nothing more), the saves of the card log already handed on are
// written, and the threads are waited for. Every wait is bounded: a disk or
// a peer that hangs keeps the process only briefly. A card that copies stops
// within the block it reads, writes or reads back, one waiting for the copy
// lock stops waiting; neither writes anything more nor reports anything, its
// running entry stays, so it resumes on its next insert. A thread past the
// time left (a medium that hangs in one call) is cut off by the end of the
// process, with the same result.
#pragma once

#include <chrono>

namespace ovrel {

class Aufgaben;

struct Endfristen {
  std::chrono::milliseconds log{20'000};    // the card log's saves
  std::chrono::milliseconds faeden{3'000};  // the threads, all together
};

// Runs the end on the calling thread; `aufgaben` (may be null) is the
// commands' task runtime. Returns when done or when the time is up; the
// caller then ends the process.
void programm_beenden(Aufgaben* aufgaben, Endfristen fristen = {});

}  // namespace ovrel
