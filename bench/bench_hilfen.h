// What every benchmark needs: an event sink that drops everything and the
// seconds since a moment.
#pragma once

#include <chrono>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/ereignisse.h"

namespace ovrel::bench {

struct Stumm : Ereignisse {
  void senden(std::string_view, const nlohmann::json&) override {}
};

inline double sekunden_seit(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace ovrel::bench
