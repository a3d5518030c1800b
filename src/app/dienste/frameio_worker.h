// The Frame.io upload worker: the background thread that takes upload jobs
// from the job channel one at a time, reads and (when due) refreshes the
// account, uploads the job and tells the page and the user how it went
// (`frameio` "done"/"error", a `notice` when only the metadata failed, and a
// notification). A failed job never stops the worker.
//
// Runs on its own thread; it shares only the state's locks, the account
// file's lock and the thread-safe application handle.
#pragma once

#include <memory>
#include <string>

#include "app/anwendung.h"
#include "app/app_state.h"
#include "frameio/frameio_anfrage.h"
#include "frameio/frameio_auftrag.h"

namespace ovrel {

// "{titel} · {last folder level}".
std::string kartenname(const FrameioAuftrag& auftrag);

// Runs one job to its "done" or "error" event.
void frameio_auftrag_ausfuehren(AppState& app, Anwendung& anwendung, const FrameioAuftrag& auftrag,
                                const FrameioDienste& dienste = frameio_dienste_standard());

// Returns once the channel is closed and empty.
void frameio_worker(std::shared_ptr<AppState> app, Anwendung& anwendung, std::shared_ptr<FrameioKanal> kanal,
                    const FrameioDienste& dienste = frameio_dienste_standard());

}  // namespace ovrel
