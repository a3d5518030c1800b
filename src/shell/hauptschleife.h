// The way from any thread to GTK's main loop. Work handed from another
// thread while the loop runs waits there for its turn, in the order handed;
// work handed on the main thread runs at once, as it did through
// g_main_context_invoke. Once the loop has ended, work handed is dropped: after
// g_application_run has returned nothing reaches GTK or WebKit from another
// thread (GLib would run it on the thread that hands it). Thread-safe.
#pragma once

#include <functional>

namespace ovrel {

// Runs `arbeit` on the main loop; dropped once the loop has ended.
void im_hauptthread(std::function<void()> arbeit);

// The main loop has returned: later work is dropped. The program entry calls
// it on the main thread right after the loop.
void hauptschleife_beendet();

}  // namespace ovrel
