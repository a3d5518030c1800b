// The card thread: one per card source (an inserted drive or an added
// folder), running the card flow from the gates to the final tile. A card
// that needs an answer (a project, a device name, whether to save only new
// files) parks: its thread ends, its source's record waits (app/karten.h),
// and the command that records the answer starts a new thread for the same
// source. A card waiting for a destination drive waits the same way, and the
// drive watcher restarts it.
//
// Every failure on the thread, an exception included, ends as the card's
// error tile; nothing escapes the thread. Any number of card threads may
// run; only their copies are serialised, by `kopier_sperre`.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>

#include "app/anwendung.h"
#include "app/app_state.h"
#include "app/befehle/befehl.h"
#include "app/kartenfluss/karten_hooks.h"
#include "base/ereignisse.h"
#include "karte/kartenquelle.h"

namespace ovrel {

// The card flow for `quelle` of kind `art`, on the calling thread.
// A stop requested through `halt` (the program ends) ends it between two
// steps, while it waits for the copy lock, or within its copy (at the next
// block read, written or read back), writing nothing that marks the card
// finished or failed and sending no final tile or notification; its running
// entry stays, so the card resumes on its next insert.
void karte_sichern(AppState& app, Ereignisse& ereignisse, const std::filesystem::path& quelle, Kartenquelle art,
                   const KartenHooks& hooks, std::stop_token halt = {});

// The body of a card thread: the kind from the source's record, then the flow.
void karten_thread(AppState& app, Ereignisse& ereignisse, const std::filesystem::path& quelle,
                   const KartenHooks& hooks, std::stop_token halt = {});

// Starts a card thread for `quelle`, owned by `programm_faeden()`. The caller
// has given the source a running record (or found it there). `ereignisse`
// must outlive the thread (the program's window handle lives as long as the
// process).
void karten_thread_abspalten(std::shared_ptr<AppState> app, Ereignisse& ereignisse, std::filesystem::path quelle,
                             KartenHooks hooks);

// Gives `quelle` a running record and starts its card thread through `starten`;
// false, and nothing started, when the source has a record already (a card
// thread, or a card waiting for an answer).
bool karte_beginnen(AppState& app, const KartenStarter& starten, const std::filesystem::path& quelle);

// The starter the commands and the drive watcher use: a card thread
// per call, with `karten_hooks_fuer` and events to `anwendung`.
std::function<void(const std::filesystem::path&)> karten_starter(std::shared_ptr<AppState> app,
                                                                 Anwendung& anwendung);

}  // namespace ovrel
