// The long-lived threads the start runs after loading the stores, in this
// order: the Frame.io upload worker (with the receiving end of the job
// channel, whose sending end stays in AppState), the backup sync, the
// companion link (it decides itself whether it runs), the drive watcher.
// Each is a plain detached thread with its own reference to the state; a body
// that is not set is a thread that ends at once. A body that throws ends its
// thread with one line to the diagnostics (base/meldung.h).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <memory>

#include "app/anwendung.h"
#include "app/app_state.h"
#include "sync/abgleich_zyklus.h"

namespace ovrel {

struct Hintergrund {
  std::function<void(std::shared_ptr<AppState>, Anwendung&, std::shared_ptr<FrameioKanal>)> frameio_worker;
  std::function<void(std::shared_ptr<AppState>, Anwendung&)> abgleich;
  std::function<void(std::shared_ptr<AppState>, Anwendung&)> laufwerke_beobachten;
};

// How the backup sync reports: events to the window, notifications through
// `mitteilen`, and each cycle's state to the companion link.
AbgleichMelder abgleich_melder(std::shared_ptr<AppState> app, Anwendung& anwendung);

// The program's bodies, as far as they are built.
Hintergrund standard_hintergrund();

// Creates the job channel, stores its sending end and starts the threads.
// `anwendung` must live as long as the process.
void hintergrund_starten(const std::shared_ptr<AppState>& app, Anwendung& anwendung, const Hintergrund& bodies);

// The whole start: loads the stores into a new state (`einrichten`), then
// starts the threads. Only the data folder's failure fails it.
std::expected<std::shared_ptr<AppState>, std::string> programm_einrichten(
    const std::filesystem::path& datenordner, const Umgebung& umgebung, Anwendung& anwendung,
    const Hintergrund& bodies = standard_hintergrund());

}  // namespace ovrel
