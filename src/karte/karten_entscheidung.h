// The card log's answers for a card that was read: whether it is already
// saved (a verified run of the same production, fingerprint and probe whose
// card folder still exists on its destinations) and which interrupted run it
// resumes. Pure over the entries apart from the existence checks of folders,
// which take as long as the drives do: the caller hands in the entries of the
// card's production and fingerprint (Logbuch::mit_fingerabdruck), copied out
// under the card log's lock, and calls these after releasing it. An entry
// read only in part (`Entry::teils_gelesen`) makes no card saved or found
// changed; an interrupted run of it may still be resumed, which proves the
// card again. Thread-safe.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "log/entry.h"
#include "platform/dateien.h"

namespace ovrel {

// True when the entry's card folders (main drive and every backup) all
// still exist as folders.
bool kartenordner_vorhanden(const Entry& e, Dateisystem& fs);

// The first entry, oldest first, of `production` with `fingerprint`,
// verified, probe empty or equal to `probe`, whose card folders still exist
// and whose copies no drive check found changed or missing since
// (log/kartenstand.h); a saved card whose folders were deleted, or whose
// copy was found changed, is saved again.
std::optional<Entry> duplikat_finden(const std::vector<Entry>& entries, std::string_view production,
                                     std::string_view fingerprint, std::string_view probe, Dateisystem& fs);

// The verified entries of `production` with `fingerprint` and a probe
// empty or equal to `probe` whose copy a drive check found changed or
// missing: the card's saved runs that no longer count, oldest first.
std::vector<Entry> beanstandete_finden(const std::vector<Entry>& entries, std::string_view production,
                                       std::string_view fingerprint, std::string_view probe);

// The newest entry of `production` with `fingerprint`, failed, with a probe
// equal to `probe` (one without a probe never takes a card by its layout
// alone), when one of its card folders (main drive or a backup) exists, or
// none does and `wieder_anlegbar` says they can all be made again where they
// were (a run ended before it made them); only that entry is considered.
std::optional<Entry> fortsetzung_finden(const std::vector<Entry>& entries, std::string_view production,
                                        std::string_view fingerprint, std::string_view probe, Dateisystem& fs,
                                        const std::function<bool(const Entry&)>& wieder_anlegbar = {});
// Every interrupted run the card may resume, newest first: the failed
// entries of `production` and `fingerprint` that hold a probe, whose card
// folders (one of them, or all made again where they were, as
// `wieder_anlegbar` says) are there, and whose content `gleich` finds the
// card's as far as it can tell before the copy. Several cards of the same
// pieces (names, sizes, first and last bytes) each leave such a run; which
// one is the card's own only the copies each left can tell.
std::vector<Entry> fortsetzungen_finden(const std::vector<Entry>& entries, std::string_view production,
                                        std::string_view fingerprint,
                                        const std::function<bool(const Entry&)>& gleich, Dateisystem& fs,
                                        const std::function<bool(const Entry&)>& wieder_anlegbar = {});

}  // namespace ovrel
