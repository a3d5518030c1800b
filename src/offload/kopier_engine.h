// The copy engine: one file copied to every destination in a single read of
// the source, its checksums computed from the same blocks.
//
// The calling thread reads 8 MiB blocks and hands each, shared and never
// copied, to one writer thread per destination and one checksum thread
// through channels of 4 blocks. All threads of a call end before it returns.
// Calls for different files may not overlap on one progress report.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "offload/dateieintrag.h"
#include "offload/fortschritt_meldung.h"
#include "offload/pruefsumme.h"
#include "platform/dateien.h"

namespace ovrel {

struct Kopierergebnis {
  std::uint64_t xxh3 = 0;
  std::vector<Pruefwert> pruefwerte;  // in the order of the checksum list
  std::uint64_t bytes = 0;            // bytes read, hashed and written
};

// Fills `puffer` from `datei` until it is full or the file ends; gives the
// number of bytes read or the first read error.
std::expected<std::size_t, std::error_code> puffer_fuellen(LeseDatei& datei,
                                                           std::span<std::byte> puffer);

// Copies `quelle` to every path of `ziele`, creating missing folders. Without
// `fortsetzen` an existing target is an error; with it, it is truncated. Adds
// each block to `erledigt` and reports progress after it. Errors are the
// one-line texts the user sees.
std::expected<Kopierergebnis, std::string> kopier_engine(
    const std::vector<std::filesystem::path>& ziele, bool fortsetzen,
    std::span<const Pruefsumme> algorithmen, const std::filesystem::path& quelle,
    std::uint64_t& erledigt, const Fortschrittsmeldung& fortschritt, std::uint64_t gesamt,
    Dateisystem& fs);

}  // namespace ovrel
