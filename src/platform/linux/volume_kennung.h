// A volume's serial number from the UUID text that libblkid reports. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ovrel::linux_volumes {

// FAT and exFAT serials as they are ("12AB-CDEF" gives 0x12ABCDEF), NTFS its
// low 32 bits (the last eight of its sixteen hex digits), any other UUID its
// first eight hex digits. None for an empty or non-hexadecimal UUID.
std::optional<std::uint32_t> seriennummer_aus_uuid(std::string_view typ, std::string_view uuid);

}  // namespace ovrel::linux_volumes
