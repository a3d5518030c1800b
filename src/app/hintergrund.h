// The long-lived threads the start runs after loading the stores, in this
// order: the Frame.io upload worker (with the receiving end of the job
// channel, whose sending end stays in AppState), the backup sync, the
// companion link and the drive watcher; before them the open sound syncs
// are handed to the sound-sync service (app/dienste/ton_sync_dienst.h). The companion link starts itself
// (app/dienste/companion_anbindung.h) and decides whether it runs; the other three
// run the bodies of a `Hintergrund`, each on a thread of the program's owner
// (app/programm_faeden.h) with its own reference to the state. Its stop ends
// them: the backup sync and the drive watcher at once, the upload worker
// after the upload it runs. A body that is not set is a thread that ends at
// once; a body that throws ends its thread with one line to the diagnostics
// (base/meldung.h).
#pragma once

#include <functional>
#include <string_view>
#include <string>
#include <memory>
#include <stop_token>

#include "app/anwendung.h"
#include "app/app_state.h"
#include "sync/abgleich_zyklus.h"

namespace ovrel {

struct Hintergrund {
  std::function<void(std::shared_ptr<AppState>, Anwendung&, std::shared_ptr<FrameioKanal>)> frameio_worker;
  // Hands the sound syncs a tool's limit cut short to the sound-sync service.
  std::function<void(std::shared_ptr<AppState>, Anwendung&)> ton_sync_nachholen;
  std::function<void(std::shared_ptr<AppState>, Anwendung&, std::stop_token)> abgleich;
  std::function<void(std::shared_ptr<AppState>, Anwendung&, std::stop_token)> laufwerke_beobachten;
};

// How the backup sync reports: events to the window and notifications
// through `mitteilen`; the companion link hears the state the window shows
// (app/dienste/abgleich_stand.h), told by the cycle itself.
AbgleichMelder abgleich_melder(std::shared_ptr<AppState> app, Anwendung& anwendung);

// The program's bodies.
Hintergrund standard_hintergrund();

// The event that tells the page the card log has loaded.
inline constexpr std::string_view kartenlog_geladen_ereignis = "kartenlog";

// Loads the card log of `app` (made by `stores_laden_log_spaeter`) on a
// thread of its own; when it is in, the event `kartenlog_geladen_ereignis`
// goes to the page. `ereignisse` must live as long as the process.
void log_nachladen_starten(const std::shared_ptr<AppState>& app, Ereignisse& ereignisse);

// Creates the job channel, stores its sending end and starts the threads.
// `anwendung` must live as long as the process.
void hintergrund_starten(const std::shared_ptr<AppState>& app, Anwendung& anwendung, const Hintergrund& bodies);

}  // namespace ovrel
