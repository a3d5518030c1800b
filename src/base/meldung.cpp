/*
 * Keeps the one sink in a function-local static behind a mutex. `melden` calls it under that
 * mutex, so lines from several threads never interleave, and `meldungsziel_setzen` swaps it under
 * the same mutex, so no line reaches a sink once it has been replaced.
 */
#include "base/meldung.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace ovrel {
namespace {

struct Sinke {
  std::mutex mutex;
  Meldungsziel ziel;
};

Sinke& sinke() {
  // Built on first use, so the mutex is ready even for a line reported during static
  // initialization.
  static Sinke s;
  return s;
}

}  // namespace

void melden(std::string_view zeile) {
  Sinke& s = sinke();
  std::lock_guard lock(s.mutex);
  if (!s.ziel) return;
  try {
    s.ziel(zeile);
  } catch (...) {
    // A sink that fails loses the line; the caller goes on.
  }
}

Meldungsziel meldungsziel_setzen(Meldungsziel ziel) {
  Sinke& s = sinke();
  std::lock_guard lock(s.mutex);
  return std::exchange(s.ziel, std::move(ziel));
}

void meldungen_nach_stderr() {
  meldungsziel_setzen([](std::string_view zeile) {
    std::string text = "ovrel: ";
    text += zeile;
    text += '\n';
    std::fputs(text.c_str(), stderr);
  });
}

}  // namespace ovrel
