// The card sources the program handles, one record per source (an inserted
// drive or an added folder): from the moment a card thread is due for it until
// its card ends or is given up. A record holds the source's kind, the user's
// new-files answer until the card takes it, and one state: running, or parked
// for an answer (a project, the new-files choice, a device name with its key)
// or for a destination drive.
//
// Every change of state is one call on the whole table, made under its one
// lock (`AppState::karten`): an answer takes a card out of its waiting state
// before anything is started, so a double click or a stale dialog can't start
// two threads for one card, and a card waiting for a drive is never both
// running and waiting. The table itself is not thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "detect/laufwerke.h"
#include "detect/werkzeuge.h"
#include "karte/kartenquelle.h"
#include "log/entry.h"
#include "platform/laufwerke.h"

namespace ovrel {

enum class KartenZustand {
  laeuft,              // it has a card thread
  wartet_auf_projekt,  // a project, or the confirmation of its settings
  wartet_auf_wahl,     // only the new files, or all
  wartet_auf_namen,    // a name for its device (`Karte::namens_key`)
  wartet_auf_platte,   // a destination drive; the drive watcher starts it again
};

struct Karte {
  Kartenquelle art = Kartenquelle::Laufwerk;
  KartenZustand zustand = KartenZustand::laeuft;
  std::string namens_key;        // the device key asked about, while it waits for a name
  std::optional<bool> nur_neue;  // the new-files answer (only what isn't saved yet), until taken
  // Where the card was when it was recognised; its every run reads the card
  // only while it is still there.
  std::optional<Kartenort> ort;
  std::uint64_t nummer = 0;      // tells the record's card apart from every other for its tile
  std::string kachel;            // its tile's id once the card was read; a thread started again keeps it
  // The tools that hung on the card, from its recognition on: a thread
  // started again (and its sound sync) starts none of them again.
  std::shared_ptr<Werkzeugsperre> werkzeuge;
  bool operator==(const Karte&) const = default;
};

// Where a card with a known fingerprint came from, for a retry.
struct KartenHerkunft {
  std::filesystem::path quelle;
  Kartenquelle art = Kartenquelle::Laufwerk;
  std::string name;                               // the source's display name when it was read
  std::optional<DateisystemKennung> dateisystem;  // the file system it was read from
  bool operator==(const KartenHerkunft&) const = default;
};

struct Kartenbestand {
  std::map<std::filesystem::path, Karte> karten;  // by source
  // Fingerprint → source, for retries. It outlives the records: a card is
  // retried after its record went.
  std::map<std::string, KartenHerkunft> herkunft;
  std::uint64_t letzte_nummer = 0;  // the last record's `nummer`
  // A run's tile since the program started: (fingerprint, start) → its card's
  // tile id. It outlives the records: a drive check finds the tile later.
  std::map<std::pair<std::string, std::string>, std::string> lauf_kacheln;
  // The tiles a drive check turned to its finding (a copy changed or
  // missing since it was saved). It outlives the records: the card's own run
  // sends them nothing more (app/kartenfluss/durchgang.h), so its reading of
  // the clips, its thumbnails and its last tile never paint over the finding.
  std::set<std::string> befundene_kacheln;

  // A card thread is due for `quelle`: a new running record of kind `art`
  // (a card waiting for a drive runs again), found at `ort` when given.
  // False, and nothing changed, when the source has a running or parked card.
  bool beginnen(const std::filesystem::path& quelle, Kartenquelle art, std::optional<Kartenort> ort = {});
  // Where the card at `quelle` was recognised: `ort`, unless its record knows
  // a place already (then that one). None when `quelle` has no record.
  std::optional<Kartenort> ort_merken(const std::filesystem::path& quelle, const Kartenort& ort);
  // The running card at `quelle` parks for `zustand` (a name: with `namens_key`).
  void parken(const std::filesystem::path& quelle, KartenZustand zustand, std::string namens_key = {});
  // The card at `quelle` ended: its record goes.
  void beenden(const std::filesystem::path& quelle) { karten.erase(quelle); }
  // The card at `quelle` runs again when it waits in `zustand` (for a name:
  // asked about `namens_key`); false, and nothing changed, else.
  bool fortsetzen(const std::filesystem::path& quelle, KartenZustand zustand, const std::string& namens_key = {});
  // Every card waiting in `zustand` runs again; their sources.
  std::vector<std::filesystem::path> alle_fortsetzen(KartenZustand zustand);
  // Gives up the card at `quelle` when it waits in `zustand`; false, and
  // nothing changed, else.
  bool aufgeben(const std::filesystem::path& quelle, KartenZustand zustand);
  // Gives up the cards waiting in `zustand` (all of them, or those on
  // `wurzel` or below it); their sources.
  std::vector<std::filesystem::path> aufgeben(KartenZustand zustand,
                                              const std::optional<std::filesystem::path>& wurzel = {});

  // The run of `e` (its fingerprint and start) is shown on the tile `kachel`.
  void lauf_kachel_merken(const Entry& e, std::string kachel);
  // The tile that shows the run of `e`: its card's own tile when the card ran
  // since the program started, else its history tile (verlauf_kachel_id).
  // Every event about a run that ended (a drive check's finding) goes there,
  // so the run keeps one tile, in the window and on the phone.
  std::string kachel_des_laufs(const Entry& e) const;

  // The record at `quelle`, if it has one.
  const Karte* karte(const std::filesystem::path& quelle) const;
  // The kind of the source (a drive when it has no record).
  Kartenquelle art(const std::filesystem::path& quelle) const;
  // Takes the stored new-files answer of `quelle`.
  std::optional<bool> antwort_nehmen(const std::filesystem::path& quelle);
  // The sources waiting in `zustand`.
  std::vector<std::filesystem::path> wartende(KartenZustand zustand) const;
  // A card has a thread or waits for the user (not only for a drive).
  bool eine_laeuft() const;
  // A card has a thread: it is read, named, waits for the copy or copies.
  bool eine_im_faden() const;
  // A card has a thread or waits for an answer other than the project.
  bool eine_aktiv() const;
};

}  // namespace ovrel
