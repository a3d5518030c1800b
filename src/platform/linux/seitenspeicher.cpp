#include "platform/seitenspeicher.h"

#include <malloc.h>
#include <sys/mman.h>

namespace ovrel {

void* seiten_holen(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes == 0 ? 1 : bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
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
