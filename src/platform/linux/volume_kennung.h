// A volume's serial number from its UUID text, and the label and UUID from
// udev's /dev/disk/by-label and by-uuid links for users who may not open the
// device itself. Pure except `udev_verweis`, which reads one folder; all are
// safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ovrel::linux_volumes {

// FAT and exFAT serials as they are ("12AB-CDEF" gives 0x12ABCDEF), NTFS its
// low 32 bits (the last eight of its sixteen hex digits; a UUID of sixteen hex
// digits without dashes is taken as NTFS whatever the type says, as under
// fuseblk), any other UUID its first eight hex digits. None for an empty or
// non-hexadecimal UUID.
std::optional<std::uint32_t> seriennummer_aus_uuid(std::string_view typ, std::string_view uuid);

// A link name as udev writes it, with its \xHH escapes decoded.
std::string udev_name_entschluesseln(std::string_view name);

// The decoded name of the link in `ordner` that points at `geraet`, or none.
std::optional<std::string> udev_verweis(const std::filesystem::path& ordner, const std::filesystem::path& geraet);

}  // namespace ovrel::linux_volumes
