// The backup sync's state as the window's footer and the paired phone are
// told it, made in one place (sync/abgleich_sicht.h) of the settings, the
// open project, the destinations' problem and the last cycle's outcome
// (`AppState::abgleich_letzter`): the snapshot, the sync events and the phone
// link all take it from here.
//
// Thread-safe: the phone is told the states in the order their destinations
// were looked at; no lock is held while a drive is looked at.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_state.h"

namespace ovrel {

// The indicator's state now (abgleich_sicht), with `ziel_problem` the
// destinations' problem as the banner says it (ziele_fehler). A problem
// forgets the last cycle's outcome: once it is gone the sync is "checking"
// until a cycle has compared the destinations again. The phone link
// (companion/companion_kanal.h, which keeps it for a link started later) is
// told the state when it differs from what it was told last.
nlohmann::json abgleich_sicht_jetzt(AppState& app, const std::optional<std::string>& ziel_problem);
// The same, with the destinations looked at here.
void abgleich_mitteilen(AppState& app);

// Takes in a cycle's `sync` payload (naming the destinations it compared),
// tells the phone, and gives the indicator's state it makes now.
nlohmann::json abgleich_merken(AppState& app, const nlohmann::json& daten);

}  // namespace ovrel
