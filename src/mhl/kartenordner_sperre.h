// Keeps the writers of one card folder's ASC MHL record apart: a drive check
// and a card, or two drive checks, never append generations to the same
// folder at once. One lock per card folder (its path with links resolved),
// for the life of the process. Thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/dateien.h"

namespace ovrel {

class Kartensperre {
 public:
  explicit Kartensperre(std::shared_ptr<std::mutex> mutex)
      : mutex_(std::move(mutex)), lock_(*mutex_) {}

 private:
  std::shared_ptr<std::mutex> mutex_;
  std::unique_lock<std::mutex> lock_;
};

// Waits for the card folder's lock and holds it until the result is destroyed.
Kartensperre kartenordner_sperren(Dateisystem& fs, const std::filesystem::path& kartenordner);

}  // namespace ovrel
