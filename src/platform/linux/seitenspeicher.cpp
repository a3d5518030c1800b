#include "platform/seitenspeicher.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace ovrel {

void* seiten_holen(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes == 0 ? 1 : bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void* grosse_seiten_holen(std::size_t bytes) {
  constexpr std::size_t gross = 2u << 20;
  if (bytes == 0) bytes = 1;
  // Mapped with room to spare; the unaligned head and the tail go back.
  const std::size_t mehr = bytes + gross;
  void* p = ::mmap(nullptr, mehr, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto anfang = reinterpret_cast<std::uintptr_t>(p);
  auto ausgerichtet = (anfang + gross - 1) / gross * gross;
  if (ausgerichtet > anfang) ::munmap(p, ausgerichtet - anfang);
  const std::size_t ende = ausgerichtet + (bytes + 4095) / 4096 * 4096;
  if (anfang + mehr > ende) ::munmap(reinterpret_cast<void*>(ende), anfang + mehr - ende);
  void* q = reinterpret_cast<void*>(ausgerichtet);
  (void)::madvise(q, bytes, MADV_HUGEPAGE);  // only advice: plain pages serve as well
  return q;
}

void seiten_freigeben(void* speicher, std::size_t bytes) {
  if (speicher) ::munmap(speicher, bytes == 0 ? 1 : bytes);
}

void grosse_bloecke_direkt() {
  // A threshold set by hand also ends glibc's habit of raising it after
  // each large block freed, which moves the next ones into the pools.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

void freien_speicher_abgeben() { ::malloc_trim(0); }

}  // namespace ovrel
