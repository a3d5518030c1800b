// The checksums of one file computed in one pass: the always-present XXH3-64
// stream and the hasher set for the user's chosen algorithms.
//
// A set or stream belongs to the thread that made it; several may exist at
// once on different threads and share nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "offload/dateieintrag.h"
#include "offload/pruefsumme.h"

namespace ovrel {

// Streaming XXH3-64 with seed 0 and the default secret.
class Xxh3Strom {
 public:
  Xxh3Strom();
  ~Xxh3Strom();
  Xxh3Strom(const Xxh3Strom&) = delete;
  Xxh3Strom& operator=(const Xxh3Strom&) = delete;
  void fuettern(std::span<const std::byte> daten);
  std::uint64_t wert() const;

 private:
  void* zustand_;
};

// One streaming state of a chosen algorithm.
class Hasher {
 public:
  virtual ~Hasher() = default;
  virtual void fuettern(std::span<const std::byte> daten) = 0;
  virtual std::string abschliessen() = 0;
};

// One state per element of the algorithm list, in list order.
struct HasherSatz {
  std::vector<std::pair<Pruefsumme, std::unique_ptr<Hasher>>> zustaende;
};

// A new set for `algorithmen`; a name given twice gets two states.
HasherSatz hasher_anlegen(std::span<const Pruefsumme> algorithmen);

// Feeds `daten` (any length) to every state in set order.
void hasher_fuettern(HasherSatz& satz, std::span<const std::byte> daten);

// Finishes every state and gives their texts in list order; the set is used up.
std::vector<Pruefwert> hasher_abschliessen(HasherSatz&& satz);

}  // namespace ovrel
