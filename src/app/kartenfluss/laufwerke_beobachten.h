// The drive watcher: in passes 2 s apart it compares the connected drives
// with those of its previous pass. It starts a card thread for every new
// volume that is a card, holds no destination and is no drive of a project
// ovrel knows (a backup taken out of its project), and says of one that
// holds nothing at all (lost+found and hidden and system folders aside) that
// there is nothing to copy on it (a `notice`); announces every vanished
// volume (`ejected`) and forgets the cards parked on it; sends `laufwerke`
// {"da": …} when the presence of the destinations, whether each can be
// written (a drive remounted read-only or writable again) or the set of
// drives changes, and then, or when the settings or the open project
// changed, tells the phone the backup sync's state (abgleich_stand.h); and
// once the destinations pass their check again and each can be written it
// restarts the cards that waited for a destination drive (and sends
// `laufwerke` once more); while they still fail but what failed changed (a
// destination came or went, or turned writable or read-only) it restarts
// them too, and their destination gate parks them again with a tile that
// says what they wait for now.
//
// Volumes are told apart by mount: the root together with the mounted file
// system's number and the volume's serial number, so a card swapped under the
// same mount point between two passes is a new volume. Where the kernel
// numbers each mount once for good (`Laufwerke::mount_nummer`), that number
// is part of it too: a card unmounted and mounted again at the same folder
// between two passes (pulled and put straight back, or remounted by the
// system) is a volume that went and a new one that starts. There a volume's
// serial number and label are read from its device once per mount: a card
// read slowly keeps its device busy for seconds on end, and a pass that
// waited for it would hold up every card inserted meanwhile.
//
// A new card whose source still has a record (its earlier run, pulled, is
// still ending) is started on a later pass once that record is gone, as long
// as the card stays mounted; another record in its place is a run that has
// taken the card up since, and the card is left to it. A mount is started
// at most once.
//
// A `Laufwerkswaechter` belongs to one thread. It takes one AppState lock at
// a time and only for a moment, never while classifying a card, checking the
// destinations or sending an event.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/befehle/befehl.h"
#include "base/ereignisse.h"
#include "base/pause.h"
#include "config/config.h"
#include "platform/laufwerke.h"
#include "platform/mountwechsel.h"

namespace ovrel {

inline constexpr std::chrono::milliseconds laufwerke_takt{2000};

class Laufwerkswaechter {
 public:
  // `starten` starts the card thread of a source whose record already runs.
  Laufwerkswaechter(AppState& app, Ereignisse& ereignisse, KartenStarter starten);

  // One pass: what changed since the previous one is acted on.
  void durchgang();

 private:
  struct Volume {
    std::filesystem::path wurzel;
    std::string kennung;                 // file-system number and serial number, as far as readable
    std::optional<std::uint64_t> mount;  // the kernel's number of the mount, where it has one
    auto operator<=>(const Volume&) const = default;
  };
  using Volumes = std::map<Volume, std::string>;  // → display name when seen

  // What a pass learned of a mount, kept while the kernel's number for it stays.
  struct Gelesen {
    Volume volume;
    std::string name;
  };

  Volumes auflisten();
  void verschwunden(const Volumes& jetzt);
  // Starts the cards parked for a drive once the destinations pass, or with
  // `ziele_anders` (what they wait for changed) so their gate tells it anew.
  void platte_wartende_starten(const Config& config, const Volumes& jetzt, bool ziele_anders);
  // The number of the record `quelle` has (`Karte::nummer`), 0 for none.
  std::uint64_t kartennummer(const std::filesystem::path& quelle);

  AppState& app_;
  Ereignisse& ereignisse_;
  KartenStarter starten_;
  const Laufwerke& lw_;
  // From the previous pass.
  Volumes laufwerke_;
  std::set<Volume> kandidaten_;
  bool ziele_da_ = true;
  std::vector<std::filesystem::path> gesperrt_;  // destinations that can't be written
  std::string abgleich_grundlage_;               // the settings and project the phone's sync state was told for
  std::map<std::filesystem::path, Gelesen> gelesen_;  // by root
  // New cards not started because their source had a record: the number of
  // that record (0: it went before it was read), to start them once it is gone.
  std::map<Volume, std::uint64_t> wartend_;
};

// True when `dest_a` and every backup that is set are folders on the file
// systems chosen for them, none missing (none set: true).
bool ziele_da(const Config& config, const Laufwerke& lw, Dateisystem& ablage);

// With the mounts watched, the next pass comes as soon as they change (a card
// mounted starts at once, not up to a round later), but no sooner than
// `laufwerke_abstand` after the last; a stop is seen within `laufwerke_blick`.
inline constexpr std::chrono::milliseconds laufwerke_abstand{250};
inline constexpr std::chrono::milliseconds laufwerke_blick{100};

// The watcher's thread body: a pass, then the pause, until `pause` is stopped.
// With `wechsel`, a change of the machine's mounts ends the pause early. A
// pass that fails is reported to the diagnostics and the next one runs.
void laufwerke_beobachten(AppState& app, Ereignisse& ereignisse, KartenStarter starten, Pause& pause,
                          Mountwechsel* wechsel = nullptr);

}  // namespace ovrel
