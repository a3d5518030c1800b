/*
 * Turns a UUID text into a 32-bit serial, decodes udev's \xHH escapes in link names, and finds the
 * link in a folder that resolves to a given device by comparing canonical paths.
 */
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
  // Sixteen digits with no dashes keep their last eight: "0123456789ABCDEF" gives 0x89ABCDEF;
  // other long UUIDs keep their first eight.
  bool ntfs_form = hex.size() == 16 && uuid.find('-') == std::string_view::npos;
  if (typ == "ntfs" || typ == "ntfs3" || ntfs_form) {
    if (hex.size() > 8) hex = hex.substr(hex.size() - 8);
  } else if (hex.size() > 8) {
    hex.resize(8);
  }
  // At most eight hex digits remain, so the value fits 32 bits.
  return static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
}

std::string udev_name_entschluesseln(std::string_view name) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string aus;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Both digits must exist and be hex: "My\x20Card" gives "My Card", while a "\x4" at the end
    // stays as written.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hex(name[i + 2]) >= 0 &&
        hex(name[i + 3]) >= 0) {
      aus += static_cast<char>(hex(name[i + 2]) * 16 + hex(name[i + 3]));
      i += 3;
    } else {
      aus += name[i];
    }
  }
  return aus;
}

std::optional<std::string> udev_verweis(const std::filesystem::path& ordner, const std::filesystem::path& geraet) {
  std::error_code ec;
  auto ziel = std::filesystem::canonical(geraet, ec);
  if (ec) return std::nullopt;
  for (std::filesystem::directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
    std::error_code lec;
    // An entry that can't be resolved is skipped; a folder that can't be read ends the search with
    // none.
    if (std::filesystem::canonical(it->path(), lec) == ziel && !lec)
      return udev_name_entschluesseln(it->path().filename().native());
  }
  return std::nullopt;
}

}  // namespace ovrel::linux_volumes
