/*
 * Flushes every C stream, then ends with _Exit, so atexit handlers and static destructors never
 * run.
 */
#include "platform/verlassen.h"

#include <cstdio>
#include <cstdlib>

namespace ovrel {

void prozess_verlassen(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace ovrel
