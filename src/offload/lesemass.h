// How much one read past the file cache asks for: what is left of the file,
// rounded up to the alignment, never more than a block. A direct read that
// asks for far more than the file holds costs many times the one that
// doesn't. Once the expected bytes are in, one aligned unit is asked for to
// see the end; a file that grew is read on in whole blocks.
//
// A plain value; belongs to the one thread reading the file. `puffer_fuellen`
// keeps no state.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <system_error>

#include "offload/ausgerichteter_puffer.h"
#include "platform/dateien.h"

namespace ovrel {

class Lesemass {
 public:
  explicit Lesemass(std::uint64_t groesse) : rest_(groesse) {}
  std::size_t naechste() const {
    if (rest_ == 0) return gewachsen_ ? block_groesse : direkt_ausrichtung;
    std::uint64_t gerundet = (rest_ + direkt_ausrichtung - 1) / direkt_ausrichtung * direkt_ausrichtung;
    return static_cast<std::size_t>(std::min<std::uint64_t>(gerundet, block_groesse));
  }
  void gelesen(std::size_t n) {
    if (rest_ == 0 && n > 0) gewachsen_ = true;
    rest_ -= std::min<std::uint64_t>(rest_, n);
  }

 private:
  std::uint64_t rest_;
  bool gewachsen_ = false;  // more than expected came: read on in whole blocks
};

// Fills `puffer` from `datei` until it is full or the file ends; gives the
// number of bytes read or the first read error.
inline std::expected<std::size_t, std::error_code> puffer_fuellen(LeseDatei& datei, std::span<std::byte> puffer) {
  std::size_t gefuellt = 0;
  while (gefuellt < puffer.size()) {
    auto n = datei.lesen(puffer.subspan(gefuellt));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    gefuellt += *n;
  }
  return gefuellt;
}

}  // namespace ovrel
