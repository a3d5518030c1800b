/*
 * Walks sibling QuickTime boxes. boxen_lesen reads each 8-byte header (size, type) through
 * bytes_lesen, handles the 64-bit and to-the-end size forms, and steps from box to box. box_suchen
 * filters that list by type.
 */
#include "detect/quicktime_boxen.h"

namespace ovrel {

std::uint32_t be32(std::string_view b) {
  std::uint32_t v = 0;
  // Bytes 00 00 00 18 give 24; the caller must supply at least four bytes, and eight for be64.
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[i]);
  return v;
}

std::uint64_t be64(std::string_view b) {
  return (static_cast<std::uint64_t>(be32(b)) << 32) | be32(b.substr(4));
}

std::optional<std::string> bytes_lesen(std::istream& datei, std::uint64_t pos, std::size_t anzahl) {
  // Clearing first lets a seek work after an earlier read hit the end of the stream.
  datei.clear();
  datei.seekg(static_cast<std::streamoff>(pos));
  if (!datei) return std::nullopt;
  std::string puffer(anzahl, '\0');
  datei.read(puffer.data(), static_cast<std::streamsize>(anzahl));
  if (static_cast<std::size_t>(datei.gcount()) != anzahl) return std::nullopt;
  return puffer;
}

std::vector<QtBox> boxen_lesen(std::istream& datei, std::uint64_t start, std::uint64_t ende) {
  std::vector<QtBox> boxen;
  std::uint64_t p = start;
  while (p < ende && ende - p >= 8 && boxen.size() < 512) {
    auto kopf = bytes_lesen(datei, p, 8);
    if (!kopf) break;
    std::uint64_t groesse = be32(*kopf);
    std::uint64_t kopf_laenge = 8;
    // Size 1 means a 64-bit size follows the type, which makes the header 16 bytes.
    if (groesse == 1) {
      auto gross = bytes_lesen(datei, p + 8, 8);
      if (!gross) break;
      groesse = be64(*gross);
      if (groesse < 16) break;
      kopf_laenge = 16;
    } else if (groesse == 0) {
      // Size 0 means the box runs to the end of the range.
      groesse = ende - p;
    } else if (groesse < 8) {
      break;
    }
    // A box claiming more than the range is cut at ende and ends the list.
    std::uint64_t box_ende = groesse > ende - p ? ende : p + groesse;
    boxen.push_back({p + kopf_laenge, kopf->substr(4, 4), box_ende});
    if (groesse > ende - p) break;
    // For example, a box at 0 with size 24 has its content from 8 and the next header at 24.
    p += groesse;
  }
  return boxen;
}

std::optional<QtBox> box_suchen(std::istream& datei, std::uint64_t start, std::uint64_t ende,
                                std::string_view typ) {
  for (auto& box : boxen_lesen(datei, start, ende))
    if (box.typ == typ) return box;
  return std::nullopt;
}

}  // namespace ovrel
