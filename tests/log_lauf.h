// A card-log entry of one run for tests: production, fingerprint, start time
// and device, everything else empty.
#pragma once

#include <string>
#include <utility>

#include "log/entry.h"

namespace ovrel::test {

inline Entry lauf(std::string production, std::string fingerprint, std::string started, std::string device = "d") {
  Entry e;
  e.production = std::move(production);
  e.fingerprint = std::move(fingerprint);
  e.started = std::move(started);
  e.device = std::move(device);
  return e;
}

}  // namespace ovrel::test
