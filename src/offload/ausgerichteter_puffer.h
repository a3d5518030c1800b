// One 8 MiB read buffer aligned for reads past the file cache. Owned by one
// thread; freed with the object.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <span>

#include "platform/dateien.h"

namespace ovrel {

inline constexpr std::size_t block_groesse = 8 * 1024 * 1024;

class AusgerichteterPuffer {
 public:
  AusgerichteterPuffer()
      : speicher_(static_cast<std::byte*>(std::aligned_alloc(direkt_ausrichtung, block_groesse))) {}
  ~AusgerichteterPuffer() { std::free(speicher_); }
  AusgerichteterPuffer(const AusgerichteterPuffer&) = delete;
  AusgerichteterPuffer& operator=(const AusgerichteterPuffer&) = delete;
  // False when the memory could not be had.
  bool da() const { return speicher_ != nullptr; }
  std::span<std::byte> fenster() { return {speicher_, block_groesse}; }

 private:
  std::byte* speicher_;
};

}  // namespace ovrel
