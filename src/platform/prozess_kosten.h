// What the process has cost so far, for the benchmarks: bytes read and
// written below the file cache, peak resident memory, and dropping the
// system's file cache where that is permitted. Thread-safe.
#pragma once

#include <cstdint>

namespace ovrel {

struct ProzessIo {
  std::uint64_t read_bytes = 0;   // fetched from storage
  std::uint64_t write_bytes = 0;  // sent to storage
};

// The process's storage traffic so far; zeros when the system can't tell.
ProzessIo prozess_io();

// Peak resident memory of the process in bytes; 0 when unknown.
std::uint64_t spitzen_speicher();

// Writes dirty data out and drops the clean file cache; false when refused.
bool caches_leeren();

}  // namespace ovrel
