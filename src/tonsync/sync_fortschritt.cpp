/*
 * Counts finished files under a mutex and builds a notice only when abstand has passed since the
 * last one. The notice is sent after the lock is released, so a slow send doesn't hold up other
 * workers.
 */
#include "tonsync/sync_fortschritt.h"

#include <fmt/format.h>

#include "base/anzahl_text.h"

namespace ovrel {

SyncFortschritt::SyncFortschritt(Ereignisse& ereignisse, std::string_view karte, std::size_t gesamt,
                                 std::chrono::milliseconds abstand)
    : ereignisse_(ereignisse), karte_(karte), gesamt_(gesamt), abstand_(abstand) {}

void SyncFortschritt::eins_fertig() {
  std::string text;
  {
    std::lock_guard lock(sperre_);
    ++fertig_;
    const auto jetzt = std::chrono::steady_clock::now();
    // The last file never gives a notice: with gesamt 3, the third call returns silently.
    if (jetzt - zuletzt_ < abstand_ || fertig_ == gesamt_) return;
    zuletzt_ = jetzt;
    text = fmt::format("Sound to picture for {}: {} of {} files compared", karte_, zahl_gruppiert(fertig_),
                       zahl_gruppiert(gesamt_));
  }
  ereignisse_.senden("notice", nlohmann::json{{"message", text}});
}

}  // namespace ovrel
