// The settings commands: saving the settings drawer (`set_config`),
// accepting the drives now connected as the project's (`platten_uebernehmen`)
// and giving up a card that waits for a camera name (`cancel_assign`).
//
// Each takes AppState's locks itself; `set_config` holds the settings lock
// from its merge to its store (the project flag is read inside it), so no
// change made meanwhile by another thread is lost. Thread-safe.
#pragma once

#include <expected>
#include <string>

#include "app/app_state.h"
#include "base/ereignisse.h"
#include "platform/laufwerke.h"

namespace ovrel {

// Merges `cfg` into the settings (which fields come from the page depends on
// whether a project is open), checks the destinations while a project is
// open, saves config.json and stores the result. The destination check's
// text, or the save's error, is the answer; either leaves memory and file as
// they were.
std::expected<void, std::string> set_config(AppState& app, Config cfg);

// Records the identities of the volumes now at the destinations, saves
// config.json and sends `laufwerke` {"da": true}. When no destination is on
// another drive than the chosen one, or one still is afterwards (its drive is
// none that can be taken), nothing changes and the answer says why; so too
// when ovrel can't write to a drive taken, which is tried here, once per
// drive, with a small file of its own, made and removed.
std::expected<void, std::string> platten_uebernehmen(AppState& app, Ereignisse& ereignisse);
// The settings with the drives now at the destinations taken, or why they
// can't be: none is another drive, one can't be recorded, the destination
// check refuses a drive taken (a camera card), or the system says ovrel
// can't write to it (a read-only mount; asked, nothing written). What tells
// the page whether to offer "Use this drive"; it writes nothing anywhere.
std::expected<Config, std::string> uebernommen(const Config& c, const Laufwerke& lw, Dateisystem& fs);

// Gives up the card at `volume` when it waits for a camera name: out of the
// running sources, a folder's kind forgotten. Any other path changes nothing.
void cancel_assign(AppState& app, const std::string& volume);

}  // namespace ovrel
