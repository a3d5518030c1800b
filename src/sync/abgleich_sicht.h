// What the window's footer and the paired phone say of the backup sync. Both
// take it from here, so neither says "in sync" where the other doesn't: the
// last cycle's outcome stands only for the destinations that cycle compared
// and only while every destination can take a copy; otherwise the sync is
// paused (a destination problem: unplugged, another drive, read-only) or
// checking (no cycle has yet compared the destinations set now).
//
// Pure: reads only what it is given; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "config/config.h"

namespace ovrel {

// The destinations a cycle compares, as its `sync` events name them
// ("destinations"): the settings' production, dest_a and backups.
nlohmann::json abgleich_ziele(const Config& config);

// The indicator's state, in the form of a `sync` event's payload:
// - null while it is hidden: no project open, no backup, or the sync switched off;
// - {"state": "paused", "message": `ziel_problem`} while the destinations
//   can't take a copy (the banner's text);
// - {"state": "checking"} while no cycle has reported on the destinations
//   set now (`letzter` is null, or names other destinations), unless a cycle runs;
// - else `letzter`, the last payload a cycle sent with the destinations it names.
nlohmann::json abgleich_sicht(const Config& config, bool projekt_offen, const std::optional<std::string>& ziel_problem,
                              const nlohmann::json& letzter);

// The phone's form of a view: the state text and count that
// `abgleich_wert` (companion/companion_kanal.h) turns into its value. Hidden
// is "off", and so is "paused" (the sync compares nothing while a
// destination can't take a copy: neither in sync nor a conflict);
// "checking" and "running" are "running"; "ok" with files held back is
// "waiting"; "error" (and a state it doesn't know) is "error", which the
// phone shows as off, not as a conflict; "conflict" and "incomplete" count
// their conflicts and card folders.
struct TelefonAbgleich {
  std::string zustand;
  std::uint64_t anzahl = 0;
  bool operator==(const TelefonAbgleich&) const = default;
};
TelefonAbgleich abgleich_fuers_telefon(const nlohmann::json& sicht);

}  // namespace ovrel
