// The card thread: one per card source (an inserted drive or an added
// folder), running the card flow from the gates to the final tile. A card
// that needs an answer (a project, a device name, whether to save only new
// files) parks: its thread ends, its source stays in `laufend`, and the
// command that records the answer starts a new thread for the same source.
// A card waiting for a destination drive leaves `laufend` first and then
// enters `warten_auf_platte`, so the drive watcher can always restart it.
//
// Every failure on the thread, an exception included, ends as the card's
// error tile; nothing escapes the thread. Any number of card threads may
// run; only their copies are serialised, by `kopier_sperre`.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "app/anwendung.h"
#include "app/app_state.h"
#include "app/befehle/befehl.h"
#include "app/kartenfluss/karten_hooks.h"
#include "base/ereignisse.h"
#include "karte/kartenquelle.h"

namespace ovrel {

// The card flow for `quelle` of kind `art`, on the calling thread.
void karte_sichern(AppState& app, Ereignisse& ereignisse, const std::filesystem::path& quelle, Kartenquelle art,
                   const KartenHooks& hooks);

// The body of a card thread: the kind from `ordner_quellen` (a drive when
// absent), the flow, and for a folder that ended for good its kind forgotten
// (a folder parked in `laufend` or `warten_auf_platte` keeps it).
void karten_thread(AppState& app, Ereignisse& ereignisse, const std::filesystem::path& quelle,
                   const KartenHooks& hooks);

// Starts a detached card thread for `quelle`. The caller has put the source
// into `laufend` (or found it there). `ereignisse` must outlive the thread.
void karten_thread_abspalten(std::shared_ptr<AppState> app, Ereignisse& ereignisse, std::filesystem::path quelle,
                           KartenHooks hooks);

// Puts `quelle` into `laufend` and starts its card thread through `starten`;
// false, and nothing started, when the source was there already (it has a
// card thread, or waits in it for an answer).
bool karte_beginnen(AppState& app, const KartenStarter& starten, const std::filesystem::path& quelle);

// The starter the commands and the drive watcher use: a detached card thread
// per call, with `karten_hooks_fuer` and events to `anwendung`.
std::function<void(const std::filesystem::path&)> karten_starter(std::shared_ptr<AppState> app,
                                                                 Anwendung& anwendung);

}  // namespace ovrel
