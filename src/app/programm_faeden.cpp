#include "app/programm_faeden.h"

namespace ovrel {

Faeden& programm_faeden() {
  static auto* faeden = new Faeden;  // never destroyed: the end of the program stops and waits for it
  return *faeden;
}

}  // namespace ovrel
