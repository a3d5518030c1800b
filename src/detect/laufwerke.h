// The system's view of its drives: which volumes are connected, what they are
// called, their identities, the disk they lie on and their free space, and
// the two system entries every walk over a card skips.
//
// Plain functions without state over a `Laufwerke` (the machine's own unless
// a test passes another); safe from any thread. Nothing here fails with a
// text: what can't be read gives none, and the caller decides.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "offload/kartenlauf.h"
#include "platform/dateien.h"
#include "platform/laufwerke.h"

namespace ovrel {

// The identity of the volume holding a path: its root and serial number.
struct VolumeKennung {
  std::string wurzel;
  std::uint32_t seriennummer = 0;
  bool operator==(const VolumeKennung&) const = default;
};

// A destination drive's display name and the bytes free for the user.
struct Laufwerkseintrag {
  std::string name;
  std::uint64_t frei = 0;
};

// Roots of the volumes that can hold a card or a destination, in byte order;
// never the system volume.
std::vector<std::filesystem::path> laufwerke_auflisten(const Laufwerke& lw);

// The drive letter of a Windows path text ("c:" gives C, "\\?\d:\x" gives D),
// none otherwise; Linux paths have none.
std::optional<char> laufwerksbuchstabe(std::string_view pfad);

// Display name: the label of the volume when `pfad` is its root and the label
// is not blank (shown as read), else the last component of `pfad` (an empty
// text for "/"). Never fails.
std::string laufwerk_name(const std::filesystem::path& pfad, const Laufwerke& lw);
// The same from what the volume said about itself (`volume_info` of `pfad`).
std::string laufwerk_name(const std::filesystem::path& pfad, const std::optional<VolumeInfo>& info);

// The label of the volume that holds `pfad`, as read; none when it is blank
// or can't be read.
std::optional<std::string> laufwerk_etikett(const std::filesystem::path& pfad, const Laufwerke& lw);

// Label and serial number when `wurzel` is a volume root, else none.
std::optional<VolumeInfo> laufwerk_info(const std::filesystem::path& wurzel,
                                        const Laufwerke& lw);

// The root of the volume that holds `pfad`, as text.
std::optional<std::string> volume_pfad(const std::filesystem::path& pfad, const Laufwerke& lw);

// Root and serial number of the volume holding `pfad`; none when either
// can't be read (a volume without a serial number has no identity).
std::optional<VolumeKennung> laufwerk_kennung(const std::filesystem::path& pfad,
                                              const Laufwerke& lw);

// The serial number as eight upper-case hex digits ("0012ABCD") when `pfad`
// is an existing directory whose volume has an identity; else none.
std::optional<std::string> laufwerk_kennung_ordner(const std::filesystem::path& pfad,
                                                   const Laufwerke& lw, Dateisystem& fs);

// The file system holding `pfad` as recorded for a destination: "{id} {mount
// point}" when `pfad` is an existing directory, else none.
std::optional<std::string> dateisystem_ordner(const std::filesystem::path& pfad, const Laufwerke& lw,
                                              Dateisystem& fs);

// A recorded file-system text taken apart: the identity and the mount point.
struct DateisystemTeile {
  std::string id;
  std::filesystem::path wurzel;
};
DateisystemTeile dateisystem_teile(std::string_view text);

// Where a card source lies: the mount that holds it and the device of its
// file system, as read when the card was recognised. A card unmounted with
// its mount folder left behind lists as an empty folder of the disk below,
// under the same path; its place tells it apart.
struct Kartenort {
  std::optional<std::uint64_t> mount;  // the kernel's number of the mount holding it
  std::optional<std::string> volume;   // "major:minor" of its file system
  bool operator==(const Kartenort&) const = default;
};

// Where `quelle` lies now; a part that can't be read is none.
Kartenort kartenort(const std::filesystem::path& quelle, const Laufwerke& lw);

// Whether `quelle` still lies where `damals` found it: every part known then
// is the same now (a source that is gone has none).
bool noch_dort(const Kartenort& damals, const std::filesystem::path& quelle, const Laufwerke& lw);

// "major:minor" of the whole disk that holds `pfad`'s volume, or none.
std::optional<std::string> datentraeger_nummer(const std::filesystem::path& pfad,
                                               const Laufwerke& lw);

// Free space and name of the drive of a destination that need not exist yet
// (measured on its nearest existing ancestor). The name is "PC" on the system
// volume, else the display name of the volume's root. None when the free
// space can't be read.
std::optional<Laufwerkseintrag> freier_platz(const std::filesystem::path& pfad,
                                             const Laufwerke& lw);

// {"name": …, "frei": …} in that order.
nlohmann::ordered_json laufwerk_eintrag(const Laufwerkseintrag& e);

}  // namespace ovrel
