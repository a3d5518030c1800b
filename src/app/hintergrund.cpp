#include "app/hintergrund.h"

#include <exception>
#include <stop_token>

#include "base/meldung.h"
#include "platform/prioritaet.h"
#include "app/dienste/companion_anbindung.h"
#include "app/dienst_adressen.h"
#include "app/dienste/frameio_worker.h"
#include "app/kartenfluss/karten_thread.h"
#include "app/kartenfluss/laufwerke_beobachten.h"
#include "app/dienste/mitteilen.h"
#include "app/dienste/sicherung_sync_thread.h"
#include "app/dienste/ton_sync_ausgabe.h"
#include "app/dienste/ton_sync_dienst.h"
#include "app/einrichten.h"
#include "companion/companion_kanal.h"
#include "platform/mountwechsel.h"
#include "platform/seitenspeicher.h"
#include "tonsync/ton_sync.h"
#include "app/programm_faeden.h"

namespace ovrel {
namespace {

// A thread of the program's owner; a body that throws ends it with one line.
void losschicken(const char* name, Faeden::Arbeit body) { programm_faeden().starten(name, std::move(body)); }

}  // namespace

AbgleichMelder abgleich_melder(std::shared_ptr<AppState> app, Anwendung& anwendung) {
  AbgleichMelder melder{anwendung};
  melder.mitteilen = mitteilen_mit(std::move(app), anwendung);
  return melder;
}

Hintergrund standard_hintergrund() {
  Hintergrund h;
  h.frameio_worker = [](std::shared_ptr<AppState> app, Anwendung& anwendung, std::shared_ptr<FrameioKanal> kanal) {
    frameio_worker(std::move(app), anwendung, std::move(kanal), frameio_dienste());
  };
  h.abgleich = [](std::shared_ptr<AppState> app, Anwendung& anwendung, std::stop_token halt) {
    AbgleichMelder melder = abgleich_melder(app, anwendung);
    abgleich_thread(std::move(app), std::move(melder), std::move(halt));
  };
  h.ton_sync_nachholen = [](std::shared_ptr<AppState> app, Anwendung& anwendung) {
    Config c = app->config.kopie();
    if (!c.ton_sync || !c.schnitt_xml) return;
    TonSyncDienst& dienst = ton_sync_dienst();
    dienst.ausgabe_setzen(ton_sync_ausgabe(app, anwendung));
    dienst.einreihen([app, &anwendung, &dienst](std::stop_token halt) {
      ton_sync_nachholen(Kartenlog{app->entries, app->log_pfad()}, anwendung, app->umgebung.fs(), halt,
                         &dienst.ursachen());
    });
  };
  h.laufwerke_beobachten = [](std::shared_ptr<AppState> app, Anwendung& anwendung, std::stop_token halt) {
    Pause pause(laufwerke_takt);
    std::stop_callback halten(halt, [&pause] { pause.stoppen(); });
    Mountwechsel wechsel;
    laufwerke_beobachten(*app, anwendung, karten_starter(app, anwendung), pause, &wechsel);
  };
  return h;
}

void log_nachladen_starten(const std::shared_ptr<AppState>& app, Ereignisse& ereignisse) {
  // A load that fails to finish leaves the entries held back: cards and
  // commands wait rather than save a log without its earlier entries.
  losschicken("card log", [app, &ereignisse](std::stop_token) {
    // A large log takes every core for seconds: the window, opening
    // meanwhile, goes first (the reading threads inherit the priority).
    thread_niedrig_einstufen();
    log_nachladen(*app);
    // A project opened meanwhile gets its history on the phone too.
    companion_verlauf(*app, false);
    // The file's text and the reading's scratch are tens of MiB in a large
    // production, which the allocator would keep.
    freien_speicher_abgeben();
    ereignisse.senden(kartenlog_geladen_ereignis, nullptr);
  });
}

void hintergrund_starten(const std::shared_ptr<AppState>& app, Anwendung& anwendung, const Hintergrund& bodies) {
  if (bodies.ton_sync_nachholen) bodies.ton_sync_nachholen(app, anwendung);
  auto kanal = std::make_shared<FrameioKanal>(frameio_kanal_groesse);
  app->frameio_auftraege.setzen(kanal);
  losschicken("Frame.io upload", [app, &anwendung, kanal, body = bodies.frameio_worker](std::stop_token halt) {
    // At the end the upload running finishes; the jobs still queued stay unsent.
    std::stop_callback schliessen(halt, [kanal] {
      kanal->aufgeben();
      kanal->schliessen();
    });
    if (body) body(app, anwendung, kanal);
  });
  losschicken("backup sync", [app, &anwendung, body = bodies.abgleich](std::stop_token halt) {
    if (body) body(app, anwendung, std::move(halt));
  });
  companion_starten(app);
  losschicken("drive watcher", [app, &anwendung, body = bodies.laufwerke_beobachten](std::stop_token halt) {
    if (body) body(app, anwendung, std::move(halt));
  });
}

}  // namespace ovrel
