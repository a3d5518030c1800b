// Whether a Config's destinations are fit for a copy: a named production, a
// main drive, a valid folder structure, and for every destination a reachable
// folder on the drive chosen for it, on no camera card and on a disk of its
// own. Also the test for a destination whose drive is not the one recorded
// for the project.
//
// A destination is a drive, not a folder: its folder counts only on the file
// system the user chose. A folder on the system volume, or on another file
// system than the one recorded for it (a drive unmounted with its mount
// folder left behind), is missing; another drive mounted at the recorded
// place, or a volume whose recorded serial number differs, is a wrong drive.
//
// Reads only the Config it is given and the machine's drives (nothing is
// cached); takes no lock; any number of threads may run it at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/dateien.h"
#include "platform/laufwerke.h"

namespace ovrel {

// None when every check passes, else the user text of the first failing one
// (production, main drive, folder structure, reachable, chosen drive, camera
// card, own disk; each check goes through all destinations before the next).
// A folder of the system disk chosen as a drive is "{} is on the system disk
// – choose a separate drive" (the folder a recorded drive left behind when it
// was unmounted stays "{} is not reachable"); another drive at a
// destination's place is "Another drive ({label}) is at {} – connect {chosen
// drive}, the drive you chose for this project…" (the chosen drive as
// `fehlendes_laufwerk` names it, left out when it has no name), or "… (another
// drive with the same name?) …" when its label is the chosen drive's name.
std::optional<std::string> ziele_pruefen(const Config& c, const Laufwerke& lw, Dateisystem& ablage);

// How the text of another drive at a destination's place ends: it offers
// that drive, which a caller that knows it can't be taken leaves out.
inline constexpr std::string_view fremd_angebot = ", or use this one";

enum class ZielStand { da, fehlt, fremd };

// How the destination `pfad` of `c` stands now (see above).
ZielStand ziel_stand(const Config& c, const std::filesystem::path& pfad, const Laufwerke& lw, Dateisystem& fs);

// Every destination of `c` (dest_a, then backups) with its state, each read
// once (mount table and file system identities).
using ZielStaende = std::vector<std::pair<std::filesystem::path, ZielStand>>;
ZielStaende ziel_staende(const Config& c, const Laufwerke& lw, Dateisystem& fs);

// ziele_pruefen on states read before.
std::optional<std::string> ziele_pruefen(const Config& c, const ZielStaende& staende, const Laufwerke& lw,
                                         Dateisystem& ablage);

// When `fehler`, the check's text for `staende`, says that a destination
// whose drive was recorded is not reachable (the drive is unplugged): the
// name of that drive, its label as recorded in `etiketten`, else its mount
// folder's name as recorded, else the path.
std::optional<std::string> fehlendes_laufwerk(const Config& c, const ZielStaende& staende, std::string_view fehler,
                                              Dateisystem& ablage);

// The first destination among `staende` that is there but that the system
// won't let this process write to (a drive mounted or remounted read-only,
// a folder without the rights), asked without writing anything: "ovrel
// can't write to {} ({reason})". None when every destination there can be
// written.
std::optional<std::string> nicht_schreibbar(const ZielStaende& staende, Dateisystem& ablage);

// nicht_schreibbar as the banner says it: "… – no card can be saved until it
// is writable".
std::optional<std::string> schreibschutz(const ZielStaende& staende, Dateisystem& ablage);

// The paths of `c`'s destinations (dest_a, then backups) that are folders
// the system won't let this process write to; the drive watcher compares
// them pass by pass.
std::vector<std::filesystem::path> schreibgeschuetzte_ziele(const Config& c, Dateisystem& ablage);

// Whether the destinations can take a copy now: ziele_pruefen, then schreibschutz.
std::optional<std::string> ziele_fehler(const Config& c, const Laufwerke& lw, Dateisystem& ablage);

// The destinations among `staende` that are a wrong drive.
std::vector<std::filesystem::path> fremde_ziele(const ZielStaende& staende);

// The destinations (dest_a, then backups; empty ones skipped) that are missing.
std::vector<std::filesystem::path> fehlende_ziele(const Config& c, const Laufwerke& lw, Dateisystem& fs);

// The destinations (dest_a, then backups) that are a wrong drive.
std::vector<std::filesystem::path> fremde_ziele(const Config& c, const Laufwerke& lw, Dateisystem& fs);

// True when `pfad` has a recorded identity in `kennungen` (its text compared
// byte for byte), its volume's current identity can be read, and they differ.
bool laufwerk_fremd(const Config& c, const std::filesystem::path& pfad, const Laufwerke& lw, Dateisystem& fs);

}  // namespace ovrel
