// The program's entry: checks that a display answers, runs the setup, opens
// the window and hands the main thread to GTK's main loop until the window
// closes or the page asks to quit. Nothing is written when the start fails.
#pragma once

namespace ovrel {

// Returns the process's exit code. `--automation` (only honoured with
// OVREL_AUTOMATION=1 set) lets WebDriver drive the window.
int programm_start(int argc, char** argv);

}  // namespace ovrel
