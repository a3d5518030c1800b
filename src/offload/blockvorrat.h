// A fixed number of aligned 8 MiB buffers shared by the threads of one card
// run, and the block: a run of bytes read into one of them, shared by every
// consumer and never copied. A block's buffer goes back to its pool when the
// last holder lets go, so the pool bounds the memory in use whatever the card.
//
// Thread-safe. `nehmen` waits while every buffer is in use.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace ovrel {

class Blockvorrat;

struct Block {
  std::byte* speicher = nullptr;  // aligned to direkt_ausrichtung, block_groesse bytes
  std::size_t laenge = 0;         // bytes read into it
  std::span<const std::byte> daten() const { return {speicher, laenge}; }
};
using GeteilterBlock = std::shared_ptr<const Block>;

class Blockvorrat : public std::enable_shared_from_this<Blockvorrat> {
 public:
  // `anzahl` buffers; memory is taken on first use. Throws std::bad_alloc
  // when a buffer can't be had.
  static std::shared_ptr<Blockvorrat> anlegen(std::size_t anzahl);
  ~Blockvorrat();
  Blockvorrat(const Blockvorrat&) = delete;
  Blockvorrat& operator=(const Blockvorrat&) = delete;

  // An empty block over a free buffer; waits until one is free.
  std::shared_ptr<Block> nehmen();

 private:
  explicit Blockvorrat(std::size_t anzahl) : anzahl_(anzahl) { frei_.reserve(anzahl); }
  void zurueck(std::byte* p);

  std::mutex mutex_;
  std::condition_variable frei_geworden_;
  std::vector<std::byte*> frei_;
  std::size_t anzahl_;
  std::size_t angelegt_ = 0;
};

}  // namespace ovrel
