#include "app/hintergrund.h"

#include <cstdio>
#include <exception>
#include <thread>

#include "app/companion_anbindung.h"

namespace ovrel {
namespace {

template <class Body>
void losschicken(const char* name, Body body) {
  std::thread([name, body = std::move(body)]() mutable {
    try {
      body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "ovrel: the %s thread ended: %s\n", name, e.what());
    } catch (...) {
      std::fprintf(stderr, "ovrel: the %s thread ended\n", name);
    }
  }).detach();
}

}  // namespace

Hintergrund standard_hintergrund() { return {}; }

void hintergrund_starten(const std::shared_ptr<AppState>& app, Anwendung& anwendung, const Hintergrund& bodies) {
  auto kanal = std::make_shared<FrameioKanal>(frameio_kanal_groesse);
  app->frameio_auftraege.setzen(kanal);
  losschicken("Frame.io upload", [app, &anwendung, kanal, body = bodies.frameio_worker] {
    if (body) body(app, anwendung, kanal);
  });
  losschicken("backup sync", [app, &anwendung, body = bodies.abgleich] {
    if (body) body(app, anwendung);
  });
  companion_starten(app);
  losschicken("drive watcher", [app, &anwendung, body = bodies.laufwerke_beobachten] {
    if (body) body(app, anwendung);
  });
}

}  // namespace ovrel
