// Hashing one block on a helper thread while the caller reads the next one,
// so that a large file's reads follow each other without a pause for the
// hash in between. Blocks are handed over in order and hashed in that order.
//
// The object belongs to the thread that made it. The block handed over must
// stay untouched until `warten` (or the next `geben`) returns; the helper is
// joined when the object is destroyed. When no helper thread can be started,
// `geben` hashes on the caller's thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

namespace ovrel {

class NebenherRechner {
 public:
  using Fuettern = std::function<void(std::span<const std::byte>)>;
  explicit NebenherRechner(Fuettern fuettern);
  ~NebenherRechner();
  NebenherRechner(const NebenherRechner&) = delete;
  NebenherRechner& operator=(const NebenherRechner&) = delete;

  // Waits for the block handed over before, then hands `block` over.
  void geben(std::span<const std::byte> block);
  // Waits until every block handed over is hashed. False when hashing one
  // of them threw (nothing after it was hashed).
  bool warten();

 private:
  void arbeiten();

  Fuettern fuettern_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::span<const std::byte> block_;
  bool hat_block_ = false;
  bool ende_ = false;
  bool fehler_ = false;
  std::thread thread_;
};

}  // namespace ovrel
