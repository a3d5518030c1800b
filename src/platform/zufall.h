// Random bytes from the operating system's cryptographically secure
// generator, for keys, pairing codes and nonces. A failing generator is an
// error, never a fallback to anything weaker. system_zufall() is the real
// source; tests pass one that fails. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace ovrel {

using Bytes = std::vector<std::uint8_t>;

class Zufall {
 public:
  virtual ~Zufall() = default;
  // `anzahl` fresh bytes, or "Zufallszahlen: {system message}" and no bytes.
  virtual std::expected<Bytes, std::string> bytes(std::size_t anzahl) = 0;
};

Zufall& system_zufall();

}  // namespace ovrel
