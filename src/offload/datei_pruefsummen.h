// File hashing: one pass over a file as it lies on its medium, past the
// system's file cache, giving XXH3-64 and the chosen checksums.
//
// Keeps no state; any number of calls may run at once on different threads.
// The byte counter is the only thing they share, and it is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "offload/ausgerichteter_puffer.h"
#include "offload/dateieintrag.h"
#include "offload/pruefsumme.h"
#include "platform/dateien.h"

namespace ovrel {

struct Pruefergebnis {
  std::uint64_t xxh3 = 0;
  std::vector<Pruefwert> pruefwerte;  // in the order of the checksum list
  std::uint64_t bytes = 0;            // how many bytes were hashed
  bool vom_medium = false;            // true only when the reads came from the medium (LeseDatei::vom_medium)
};

// Two results describe the same content.
bool gleicher_inhalt(const Pruefergebnis& a, const Pruefergebnis& b);

// Hashes the file at `pfad` in reads of 8 MiB from its medium, adding every
// read's length to `zaehler` (if given) after it is hashed. The open's or a
// read's error is returned as it is.
std::expected<Pruefergebnis, std::error_code> datei_pruefsummen(
    const std::filesystem::path& pfad, std::span<const Pruefsumme> algorithmen,
    std::atomic<std::uint64_t>* zaehler, Dateisystem& fs);

// The XXH3-64 value of a whole file, read past the file cache.
std::expected<std::uint64_t, std::error_code> datei_xxh3(const std::filesystem::path& pfad,
                                                         Dateisystem& fs);

}  // namespace ovrel
