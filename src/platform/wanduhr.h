// The wall clock the program reads for dates and time stamps: the card's
// date in its folder name, the log entry's time, the time a tile was seen.
// `system_wanduhr()` is the machine's clock; tests hand in a fixed one. Reading
// it is thread-safe.
#pragma once

#include <chrono>

namespace ovrel {

class Wanduhr {
 public:
  virtual ~Wanduhr() = default;
  virtual std::chrono::system_clock::time_point jetzt() const = 0;
};

const Wanduhr& system_wanduhr();

}  // namespace ovrel
