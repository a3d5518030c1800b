// One 8 MiB read buffer aligned for reads past the file cache, on huge pages
// where the system has them (seitenspeicher.h). Owned by one thread; freed
// with the object.
#pragma once

#include <cstddef>
#include <span>

#include "platform/dateien.h"
#include "platform/seitenspeicher.h"

namespace ovrel {

inline constexpr std::size_t block_groesse = 8 * 1024 * 1024;

class AusgerichteterPuffer {
 public:
  AusgerichteterPuffer()
      : speicher_(static_cast<std::byte*>(grosse_seiten_holen(block_groesse))) {}
  ~AusgerichteterPuffer() { seiten_freigeben(speicher_, block_groesse); }
  AusgerichteterPuffer(const AusgerichteterPuffer&) = delete;
  AusgerichteterPuffer& operator=(const AusgerichteterPuffer&) = delete;
  // False when the memory could not be had.
  bool da() const { return speicher_ != nullptr; }
  std::span<std::byte> fenster() { return {speicher_, block_groesse}; }

 private:
  std::byte* speicher_;
};

}  // namespace ovrel
