/*
 * Hands out the pool's buffers as blocks whose deleter gives the buffer back. A buffer is mapped
 * only when the free list is empty and fewer than `anzahl_` exist. It is then reused from `frei_`.
 * The destructor unmaps only what sits in `frei_`.
 */
#include "offload/blockvorrat.h"

#include <new>

#include "offload/ausgerichteter_puffer.h"
#include "platform/seitenspeicher.h"

namespace ovrel {

std::shared_ptr<Blockvorrat> Blockvorrat::anlegen(std::size_t anzahl) {
  return std::shared_ptr<Blockvorrat>(new Blockvorrat(anzahl));
}

Blockvorrat::~Blockvorrat() {
  for (auto* p : frei_) seiten_freigeben(p, block_groesse);
}

std::shared_ptr<Block> Blockvorrat::nehmen() {
  std::byte* p = nullptr;
  {
    std::unique_lock lock(mutex_);
    // `angelegt_` is raised under the lock before the buffer is mapped outside it, so threads
    // mapping at once never pass `anzahl_` together.
    frei_geworden_.wait(lock, [&] { return !frei_.empty() || angelegt_ < anzahl_; });
    if (!frei_.empty()) {
      p = frei_.back();
      frei_.pop_back();
    } else {
      ++angelegt_;
    }
  }
  if (!p) {
    p = static_cast<std::byte*>(grosse_seiten_holen(block_groesse));
    if (!p) {
      std::lock_guard lock(mutex_);
      // The reserved slot is given back and one waiter woken, since that waiter may now map a
      // buffer itself.
      --angelegt_;
      frei_geworden_.notify_one();
      throw std::bad_alloc();
    }
  }
  // The block keeps its pool alive, so a late holder can still give it back.
  auto vorrat = shared_from_this();
  return std::shared_ptr<Block>(new Block{p, 0}, [vorrat](Block* b) {
    vorrat->zurueck(b->speicher);
    delete b;
  });
}

void Blockvorrat::zurueck(std::byte* p) {
  std::lock_guard lock(mutex_);
  frei_.push_back(p);
  frei_geworden_.notify_one();
}

}  // namespace ovrel
