// Hashing small files ahead of the caller on a few threads, so that their
// read latencies overlap: on a card of thousands of small files a drive
// check waits for one file after the other otherwise. Large files are left
// to the caller, which reads them one at a time.
//
// The object belongs to the thread that made it; its worker threads are
// joined when it is destroyed, and no exception leaves them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/dateien.h"

namespace ovrel {

class Vorausleser {
 public:
  // `dateien[i]` is a file to hash, or nothing for an index the caller
  // handles itself. Workers stay at most `fenster` indices ahead of the
  // index last asked for. Without threads (none could be started) every
  // file is hashed when it is asked for.
  Vorausleser(std::vector<std::optional<std::filesystem::path>> dateien, Dateisystem& fs,
              unsigned threads = 4, std::size_t fenster = 64);
  ~Vorausleser();
  Vorausleser(const Vorausleser&) = delete;
  Vorausleser& operator=(const Vorausleser&) = delete;

  // The XXH3-64 of `dateien[i]`, waiting for it; invalid_argument for an
  // index that names no file.
  std::expected<std::uint64_t, std::error_code> holen(std::size_t i);

  // Whether the reads of a file hashed so far may have come from a cache
  // rather than its medium (LeseDatei::vom_medium).
  bool aus_cache() const { return aus_cache_; }

 private:
  void arbeiten();

  std::vector<std::optional<std::filesystem::path>> dateien_;
  Dateisystem& fs_;
  std::size_t fenster_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::size_t naechster_ = 0;
  std::size_t gefragt_ = 0;
  bool ende_ = false;
  std::atomic<bool> aus_cache_{false};
  std::vector<std::optional<std::expected<std::uint64_t, std::error_code>>> ergebnisse_;
  std::vector<std::thread> threads_;
};

}  // namespace ovrel
