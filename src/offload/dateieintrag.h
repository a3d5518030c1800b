// One copied file as the verified offload reports it, and as the ASC MHL
// writer, the certificate and the drive check consume it. Plain values; a
// thread may read one while no other thread changes it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "offload/pruefsumme.h"

namespace ovrel {

// An added checksum of one file: the algorithm and its text form.
using Pruefwert = std::pair<Pruefsumme, std::string>;

// Wall-clock instant in UTC with nanosecond resolution.
using UtcZeit = std::chrono::sys_time<std::chrono::nanoseconds>;

struct Dateieintrag {
  std::string pfad;                  // relative to the card, "/" between components
  std::uint64_t groesse = 0;         // bytes hashed and written
  UtcZeit geaendert{};               // the source's last write time
  std::uint64_t xxh3 = 0;            // XXH3-64 of the source content
  std::vector<Pruefwert> pruefwerte; // in the order of the chosen algorithm list
  std::uint64_t fingerabdruck = 0;   // of the content read, as `fingerabdruck` (fingerabdruck.h) gives it
  // `pfad` as the card's own bytes, where a name is not UTF-8 (`pfad` holds
  // U+FFFD there); empty when it is `pfad` or only `pfad` is known (a record
  // read back from an ASC MHL).
  std::string pfad_bytes;
};

// The record's path as the card's own bytes, "/" between components.
inline const std::string& eigene_bytes(const Dateieintrag& d) { return d.pfad_bytes.empty() ? d.pfad : d.pfad_bytes; }

}  // namespace ovrel
