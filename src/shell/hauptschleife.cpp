#include "shell/hauptschleife.h"

#include <glib.h>

#include <mutex>

namespace ovrel {
namespace {

struct Schleife {
  std::mutex sperre;
  bool beendet = false;
};

Schleife& schleife() {
  static auto* s = new Schleife;  // never destroyed: threads may hand work until the process ends
  return *s;
}

gboolean ausfuehren(gpointer p) {
  try {
    (*static_cast<std::function<void()>*>(p))();
  } catch (...) {
  }
  return G_SOURCE_REMOVE;
}

void loeschen(gpointer p) { delete static_cast<std::function<void()>*>(p); }

}  // namespace

void im_hauptthread(std::function<void()> arbeit) {
  Schleife& s = schleife();
  // On the main thread while the loop runs: at once, as the loop's own work.
  if (g_main_context_is_owner(g_main_context_default())) {
    {
      std::lock_guard lock(s.sperre);
      if (s.beendet) return;
    }
    try {
      arbeit();
    } catch (...) {
    }
    return;
  }
  std::lock_guard lock(s.sperre);
  if (s.beendet) return;
  g_idle_add_full(G_PRIORITY_DEFAULT, ausfuehren, new std::function<void()>(std::move(arbeit)), loeschen);
}

void hauptschleife_beendet() {
  Schleife& s = schleife();
  std::lock_guard lock(s.sperre);
  s.beendet = true;
}

}  // namespace ovrel
