// The backup-sync thread: once a minute, while the settings allow it and no
// card is being handled, new files of the production folder on the main
// drive are copied to every backup (sync/abgleich_zyklus.h).
//
// The thread holds the settings lock only to copy the settings and the lock
// of the running cards only to test the set; it never takes the copy lock.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "platform/laufwerke.h"
#include "sync/abgleich_sicht.h"
#include "sync/abgleich_zyklus.h"

namespace ovrel {

inline constexpr std::chrono::milliseconds abgleich_intervall{60'000};

// True while a card has a thread or waits for the user (not only for a drive).
bool karten_laufen(AppState& app);

// One cycle after the wait: nothing when it is skipped (no backup, the
// switch off, a destination problem such as a read-only drive, or a card
// running), else the last `sync` payload it sent. The companion link is told
// the sync's state as the window has it (abgleich_stand.h): hidden is
// "off", and so is a destination problem (paused: nothing is compared), a
// skip for a card leaves it as it was. Every `sync` payload of the cycle names the destinations it compares
// (abgleich_ziele) and is taken in as the last outcome; the page and the
// phone get the state it makes, so neither says "Backup in sync" of
// destinations the cycle didn't compare or of one that can't be written.
// A card that starts during the cycle, or a stop asked through `halt`, ends
// it. Files and the clock are the state's (`app.umgebung`).
std::optional<nlohmann::json> abgleich_runde(AppState& app, const AbgleichMelder& melder, std::stop_token halt = {});

// Waits `intervall`, runs a cycle, and again, until a stop is asked through
// `halt` (which ends the wait at once and a cycle at its next file). A cycle
// that throws is reported to the diagnostics (base/meldung.h); the next one
// starts as usual.
void abgleich_thread(std::shared_ptr<AppState> app, AbgleichMelder melder, std::stop_token halt,
                     std::chrono::milliseconds intervall = abgleich_intervall);

}  // namespace ovrel
