// Background work that must not slow a card's copy: the calling thread is
// put at a low CPU and I/O priority. Threads and programs it starts
// afterwards (ffmpeg, ExifTool) inherit it. Affects the calling thread only.
#pragma once

namespace ovrel {

// Lowers the calling thread's priority; where the system refuses, it stays.
void thread_niedrig_einstufen();

}  // namespace ovrel
