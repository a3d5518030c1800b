// Large scratch memory straight from the system: whole pages, aligned for any
// SIMD use, and handed back to the system the moment it is freed. The
// allocator would keep big blocks that many threads free for itself, so a
// pass over all cores could leave hundreds of MiB behind. Thread-safe.
#pragma once

#include <cstddef>

namespace ovrel {

// `bytes` of zeroed memory, or nullptr when the system has none.
void* seiten_holen(std::size_t bytes);

// `bytes` of zeroed memory aligned to 2 MiB and asked to be backed by huge
// pages, or nullptr when the system has none. For buffers that are filled by
// reads past the file cache and copied and hashed by many threads: each read
// pins, and each pass walks, a few huge pages instead of thousands of small
// ones. Where huge pages can't be had it is plain memory.
void* grosse_seiten_holen(std::size_t bytes);

// Returns memory from `seiten_holen` or `grosse_seiten_holen` with the same `bytes`.
void seiten_freigeben(void* speicher, std::size_t bytes);

// Lets every block of a MiB or more come straight from the system and go
// back when it is freed, instead of the allocator's pools, which grow with
// each large passing block (a snapshot, a save of a large card log) and keep
// it. Called once at the program's start, before other threads run.
void grosse_bloecke_direkt();

// Hands the memory the allocator keeps free (in every thread's pool) back to
// the system; after large passes that freed much, off the window's thread.
void freien_speicher_abgeben();

}  // namespace ovrel
