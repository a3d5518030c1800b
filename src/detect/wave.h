// The header of a WAVE sound file (RIFF, RF64 or BW64): the broadcast
// extension (bext), the format, the size of the sample data and the iXML
// text. Reads chunk headers and a few small bodies, never the samples, so it
// can run over many files of a card quickly. Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/dateien.h"

namespace ovrel {

struct WaveInfo {
  std::string originator;            // bext Originator, trimmed
  std::string originator_reference;  // bext OriginatorReference, trimmed
  std::string ixml;                  // iXML body (at most 262,144 bytes), invalid UTF-8 replaced
  std::string origination_date;      // bext OriginationDate with ':', '/', '.' made '-'
  std::uint64_t time_reference = 0;  // bext TimeReference: samples since midnight
  std::uint64_t data_size = 0;       // bytes of sample data present in the file
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  std::uint16_t block_align = 0;
  bool has_bext = false;             // a bext chunk of at least 346 bytes was found
  bool operator==(const WaveInfo&) const = default;
};

// Reads the header of the file at `pfad`, whatever its extension. None when it
// can't be opened, is no WAVE file, or a header or one of the bodies read
// (bext, fmt, ds64, iXML) is cut off by the end of the file.
std::optional<WaveInfo> wave_lesen(const std::filesystem::path& pfad, Dateisystem& fs);

}  // namespace ovrel
