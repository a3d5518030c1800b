#include "app/hintergrund.h"

#include <exception>
#include <thread>

#include "base/meldung.h"
#include "platform/prioritaet.h"
#include "app/dienste/companion_anbindung.h"
#include "app/dienst_adressen.h"
#include "app/dienste/frameio_worker.h"
#include "app/kartenfluss/karten_thread.h"
#include "app/kartenfluss/laufwerke_beobachten.h"
#include "app/dienste/mitteilen.h"
#include "app/dienste/sicherung_sync_thread.h"
#include "app/einrichten.h"
#include "companion/companion_kanal.h"
#include "platform/seitenspeicher.h"

namespace ovrel {
namespace {

template <class Body>
void losschicken(const char* name, Body body) {
  std::thread([name, body = std::move(body)]() mutable {
    try {
      body();
    } catch (const std::exception& e) {
      melden(std::string("the ") + name + " thread ended: " + e.what());
    } catch (...) {
      melden(std::string("the ") + name + " thread ended");
    }
  }).detach();
}

}  // namespace

AbgleichMelder abgleich_melder(std::shared_ptr<AppState> app, Anwendung& anwendung) {
  AbgleichMelder melder{anwendung};
  melder.mitteilen = mitteilen_mit(std::move(app), anwendung);
  melder.abgleich_melden = [](std::string_view zustand, std::uint64_t konflikte) {
    abgleich_melden(zustand, konflikte);
  };
  return melder;
}

Hintergrund standard_hintergrund() {
  Hintergrund h;
  h.frameio_worker = [](std::shared_ptr<AppState> app, Anwendung& anwendung, std::shared_ptr<FrameioKanal> kanal) {
    frameio_worker(std::move(app), anwendung, std::move(kanal), frameio_dienste());
  };
  h.abgleich = [](std::shared_ptr<AppState> app, Anwendung& anwendung) {
    AbgleichMelder melder = abgleich_melder(app, anwendung);
    abgleich_thread(std::move(app), std::move(melder));
  };
  h.laufwerke_beobachten = [](std::shared_ptr<AppState> app, Anwendung& anwendung) {
    Pause pause(laufwerke_takt);  // never stopped: the watcher runs as long as the process
    laufwerke_beobachten(*app, anwendung, karten_starter(app, anwendung), pause);
  };
  return h;
}

void log_nachladen_starten(const std::shared_ptr<AppState>& app, Ereignisse& ereignisse) {
  // A load that fails to finish leaves the entries held back: cards and
  // commands wait rather than save a log without its earlier entries.
  losschicken("card log", [app, &ereignisse] {
    // A large log takes every core for seconds: the window, opening
    // meanwhile, goes first (the reading threads inherit the priority).
    thread_niedrig_einstufen();
    log_nachladen(*app);
    // The file's text and the reading's scratch are tens of MiB in a large
    // production, which the allocator would keep.
    freien_speicher_abgeben();
    ereignisse.senden(kartenlog_geladen_ereignis, nullptr);
  });
}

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
