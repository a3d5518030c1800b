// The state snapshot `get_state`: everything the page draws, built afresh on
// every call from the shared state, frameio.json and the destination drives.
// The card-log entries come without their clip lists (`eintrag_clips` gives
// one entry's clips).
// Changes nothing. Takes the locks of AppState itself, each briefly (settings,
// registry, card log; then the two project flags with the card log inside),
// so it may run on any thread, several at once.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "detect/laufwerke.h"

namespace ovrel {

// The forecast of how many more cards fit on the destination drives.
struct Platz {
  std::vector<Laufwerkseintrag> platten;  // main drive first, then the backups
  std::optional<std::uint64_t> karte;     // average card size in bytes
  std::optional<std::uint64_t> karten;    // cards of that size that fit on the fullest drive
  std::string engpass;                    // that drive's name
};

// The forecast for the settings `c` and the card log `entries`.
Platz platz_berechnen(const Config& c, const std::vector<Entry>& entries, const Laufwerke& lw);
// {"platten":[{"name":…,"frei":…}],"karte":…,"karten":…,"engpass":…}
std::string platz_json(const Platz& p);

// The snapshot as compact JSON, or "JSON error: …" when a path in it is not
// valid UTF-8. "entries_stand" names the content of "entries" (from the
// card log's stand of the production, so a snapshot with nothing changed
// doesn't look at the entries); when it equals `bekannter_stand`, the page
// holds those entries already and "entries" is left out. When
// `bekannter_stand` is an earlier stand of the same card log and production,
// "entries_changes" comes instead of "entries": {"removed": [{"fingerprint",
// "started"}…], "count": the production's entries now, "changed": [entries
// added or changed, in log order]} — a changed entry replaces the page's run
// of the same fingerprint and start in its place, a new one goes last. "kartenlog_fehler" is the banner text while the card log's last
// save failed ("The card log could not be saved in {data folder}: {reason} –
// …"), else null; "registry_fehler" the same for registry.json, naming the file ("The camera
// names and card numbers could not be saved in {data folder}/registry.json:
// {reason} – …").
// "platte_fehlt" names the drive that `config_error` finds
// unplugged, else null. "schreibschutz" is true, and only there, when
// `config_error` says a destination can't be written. "fehlen" and "fremd" list the destinations whose
// drive isn't connected and those with another drive at their place, "namen"
// names each connected destination's drive by path; each only when not empty.
std::expected<std::string, std::string> zustand_json(AppState& app, std::string_view version,
                                                     std::string_view bekannter_stand = {});

// The clip list of one card run as compact JSON (the entry's "clips" value),
// or "Card run not found".
std::expected<std::string, std::string> eintrag_clips_json(AppState& app, std::string_view production,
                                                           std::string_view fingerprint, std::string_view started);

}  // namespace ovrel
