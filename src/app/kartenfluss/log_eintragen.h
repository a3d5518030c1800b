// Storing a card's run in the shared card log, and the tiles of cards whose
// entry no save of it has written yet.
//
// Thread-safe: takes the log lock of AppState itself; the tiles are kept per
// card-log file under a lock of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "karte/karte_melden.h"
#include "log/entry.h"

namespace ovrel {

// Under the log lock: removes every entry of the run of `alt` (if given) and of
// `neu`, appends a copy of `neu`, and takes the save of datenordner/log.json.
// The save goes to the log's writer (log/log_datei.h): the call returns
// without waiting for the disk and answers the save's number.
std::uint64_t log_eintragen(AppState& app, const Entry* alt, const Entry& neu);

// The same for a card's running entry, which must be on the disk before the
// card's first byte. In the same hold of the log lock that stores it, `neu`
// gets its start: now, or the next second in which no other run of its
// production with its fingerprint started (the run of `alt` gives its place
// up). A run is known by production, fingerprint and start, so two cards of
// one layout started at once keep an entry each. The change goes into the
// card log's journal (log/log_journal.h), flushed to the medium when the call
// returns, and into log.json with the next save; answers 0 then. When the
// journal can't be written, the whole log is saved as `log_eintragen` does:
// answers that save's number, to wait for.
std::uint64_t log_laufend_eintragen(AppState& app, const Entry* alt, Entry& neu);

// A running entry's change as its copy goes (what it has read of its card,
// the checksum of each file verified): `neu` takes the place of the entry
// of its run, when there is one still, and goes into the card log's journal
// as `log_laufend_eintragen` writes it; when the journal can't be written,
// the whole log is saved, and the call returns once that save is written
// (or has failed and was reported), as the running entry's first write does.
void log_laufend_aendern(AppState& app, const Entry& neu);

// Under the log lock: `aendern` changes the entry of the run of `lauf` as it
// stands now (answering false when it leaves it as it was), stores it last
// as `log_eintragen` does, and takes the save. So each writer changes only
// the fields it owns (a card's run its clips, a drive check its finding)
// and keeps what another wrote meanwhile. Answers the save's number; 0 when
// the run is no longer in the log or nothing changed (nothing is saved then).
std::uint64_t log_lauf_aendern(AppState& app, const Entry& lauf, const std::function<bool(Entry&)>& aendern);

// Under the log lock: removes every entry of the run of `eintrag` and takes
// the save, handed to the writer as `log_eintragen` does; answers its number.
std::uint64_t log_austragen(AppState& app, const Entry& eintrag);

// Waits until the save numbered `folge` (or a later one) is written, or has
// failed and was reported.
void log_eintrag_abwarten(AppState& app, std::uint64_t folge);

// A verified card's tile whose card-log entry could not be saved: it says so
// until a later save of the card log is written, then shows its result again.
struct KachelOhneLog {
  Kartenkopf kopf;
  Kachelzustand zustand = Kachelzustand::done;  // the result it shows again
  std::string meldung;
  std::string grund;
  std::uint64_t folge = 0;  // the save that failed
};
// Keeps `k` with the card log of `app`.
void kachel_ohne_log_merken(const AppState& app, KachelOhneLog k);
// The tiles kept with the card log of `app` whose entries a save written
// since holds; they are kept no longer.
std::vector<KachelOhneLog> kacheln_mit_log(const AppState& app);

}  // namespace ovrel
