// Reading the box (atom) structure of QuickTime and MP4 files.
//
// Only box headers and a few small fields are read, never sample data. The
// functions work on a stream the caller opened for reading; they don't
// share state, so separate streams may be read on separate threads.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace ovrel {

struct QtBox {
  std::uint64_t inhalt_start = 0;  // first byte after the header
  std::string typ;                 // four bytes, e.g. "moov"
  std::uint64_t ende = 0;          // one past the last byte, never beyond the parent
};

// Exactly `anzahl` bytes at `pos`, or none when the stream ends before.
std::optional<std::string> bytes_lesen(std::istream& datei, std::uint64_t pos, std::size_t anzahl);

// The boxes lying one after another between `start` and `ende`, at most 512;
// a header that can't be read or has an impossible size ends the list.
std::vector<QtBox> boxen_lesen(std::istream& datei, std::uint64_t start, std::uint64_t ende);

// The first box of type `typ` between `start` and `ende`, or none.
std::optional<QtBox> box_suchen(std::istream& datei, std::uint64_t start, std::uint64_t ende,
                                std::string_view typ);

// Big-endian numbers from the first bytes of a text.
std::uint32_t be32(std::string_view b);
std::uint64_t be64(std::string_view b);

}  // namespace ovrel
