/*
 * Workers take indices in order from a shared counter under one mutex, hash each file without
 * holding the lock, and store the result in that index's slot. holen() records the index asked
 * for, which lets the workers run up to `fenster_` indices ahead of it, and waits on the same
 * condition variable until that slot is filled. Workers skip entries without a path, and holen()
 * rejects them. With no worker started, holen() hashes on the caller's thread instead.
 */
#include "sync/vorausleser.h"

#include <new>

#include "offload/datei_pruefsummen.h"

namespace ovrel {
namespace {

// The checksum call may throw, and every exception becomes not_enough_memory so that none leaves a
// worker thread. `aus_cache` is only ever set, never cleared, so it stays true once any read did
// not come from the medium.
std::expected<std::uint64_t, std::error_code> hash(const std::filesystem::path& datei, Dateisystem& fs,
                                                   std::atomic<bool>& aus_cache) {
  try {
    auto ergebnis = datei_pruefsummen(datei, {}, nullptr, fs);
    if (!ergebnis) return std::unexpected(ergebnis.error());
    if (!ergebnis->vom_medium) aus_cache = true;
    return ergebnis->xxh3;
  } catch (...) {
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  }
}

}  // namespace

Vorausleser::Vorausleser(std::vector<std::optional<std::filesystem::path>> dateien, Dateisystem& fs,
                         unsigned threads, std::size_t fenster)
    : dateien_(std::move(dateien)), fs_(fs), fenster_(fenster), ergebnisse_(dateien_.size()) {
  try {
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { arbeiten(); });
  } catch (...) {
    // Fewer workers, or none: holen() hashes what no worker took.
  }
}

Vorausleser::~Vorausleser() {
  {
    std::lock_guard lock(mutex_);
    // `ende_` is set under the lock so that a worker between its predicate check and its wait
    // can't miss the wakeup. Each worker finishes its current file before it returns, and join
    // waits for that.
    ende_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void Vorausleser::arbeiten() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // With `fenster_` 64 and the last request for index 0, workers may take indices 0 to 63; index
    // 64 waits until an index of 1 or more is asked for.
    cv_.wait(lock, [&] { return ende_ || naechster_ >= dateien_.size() || naechster_ < gefragt_ + fenster_; });
    if (ende_ || naechster_ >= dateien_.size()) return;
    std::size_t i = naechster_++;
    // A slot with no path never gets a result; holen() refuses such an index before waiting, so
    // that empty slot is never waited on.
    if (!dateien_[i]) continue;
    lock.unlock();
    auto wert = hash(*dateien_[i], fs_, aus_cache_);
    lock.lock();
    ergebnisse_[i] = wert;
    cv_.notify_all();
  }
}

std::expected<std::uint64_t, std::error_code> Vorausleser::holen(std::size_t i) {
  if (i >= dateien_.size() || !dateien_[i]) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  if (threads_.empty()) return hash(*dateien_[i], fs_, aus_cache_);
  std::unique_lock lock(mutex_);
  // A smaller index than before narrows the window again. With `fenster_` above zero, an index not
  // yet taken always lies inside the window, so some worker reaches it.
  gefragt_ = i;
  cv_.notify_all();
  cv_.wait(lock, [&] { return ergebnisse_[i].has_value(); });
  return *ergebnisse_[i];
}

}  // namespace ovrel
