// An event sink for tests that keeps every event sent, in order. Safe to
// send to from any thread; read `ereignisse` once the senders are done.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/ereignisse.h"

namespace ovrel::test {

class Aufzeichnung : public Ereignisse {
 public:
  void senden(std::string_view name, const nlohmann::json& daten) override {
    std::lock_guard lock(mutex_);
    ereignisse.emplace_back(std::string(name), daten);
  }
  std::vector<std::pair<std::string, nlohmann::json>> ereignisse;

 private:
  std::mutex mutex_;
};

}  // namespace ovrel::test
