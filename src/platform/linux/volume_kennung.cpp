#include "platform/linux/volume_kennung.h"

#include <string>

namespace ovrel::linux_volumes {

std::optional<std::uint32_t> seriennummer_aus_uuid(std::string_view typ, std::string_view uuid) {
  std::string hex;
  for (char c : uuid) {
    if (c == '-') continue;
    bool ist_hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!ist_hex) return std::nullopt;
    hex += c;
  }
  if (hex.empty()) return std::nullopt;
  if (typ == "ntfs" || typ == "ntfs3") {
    if (hex.size() > 8) hex = hex.substr(hex.size() - 8);
  } else if (hex.size() > 8) {
    hex.resize(8);
  }
  return static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
}

}  // namespace ovrel::linux_volumes
