/*
 * Hands blocks one at a time from the owning thread to one helper thread through a single slot
 * guarded by `mutex_`: `geben` waits until `hat_block_` is clear, stores the span and wakes the
 * helper, and `arbeiten` runs `fuettern_` outside the lock, then clears the slot and wakes the
 * waiters. Once `fuettern_` throws, `fehler_` stays set, later blocks are skipped, and `warten`
 * returns false.
 */
#include "offload/nebenher_rechnen.h"

#include <utility>

namespace ovrel {

NebenherRechner::NebenherRechner(Fuettern fuettern) : fuettern_(std::move(fuettern)) {
  try {
    thread_ = std::thread([this] { arbeiten(); });
  } catch (...) {
    // No helper: geben() hashes on the caller's thread.
  }
}

NebenherRechner::~NebenherRechner() {
  {
    std::lock_guard lock(mutex_);
    ende_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void NebenherRechner::arbeiten() {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [&] { return hat_block_ || ende_; });
    // Stops only when no block is pending, so a block handed over before destruction is still
    // hashed.
    if (!hat_block_) return;
    std::span<const std::byte> block = block_;
    bool ok = !fehler_;
    lock.unlock();
    if (ok) {
      try {
        fuettern_(block);
      } catch (...) {
        ok = false;
      }
    }
    lock.lock();
    if (!ok) fehler_ = true;
    hat_block_ = false;
    cv_.notify_all();
  }
}

void NebenherRechner::geben(std::span<const std::byte> block) {
  if (!thread_.joinable()) {
    // Without a helper `arbeiten` never runs, so only the owning thread touches `fehler_` here and
    // no lock is needed.
    if (fehler_) return;
    try {
      fuettern_(block);
    } catch (...) {
      fehler_ = true;
    }
    return;
  }
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return !hat_block_; });
  block_ = block;
  hat_block_ = true;
  cv_.notify_all();
}

bool NebenherRechner::warten() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return !hat_block_; });
  return !fehler_;
}

}  // namespace ovrel
