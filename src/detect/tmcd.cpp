/*
 * Finds a timecode track's start time. tmcd_lesen locates the top-level moov box and tries each
 * trak in order through spur_lesen. spur_lesen follows mdia/hdlr to the handler type, then
 * minf/stbl to the sample description and the first chunk offset, and reads the first sample's
 * frame counter. The weiter flag tells the caller whether to try the next track or stop with this
 * track's answer.
 */
#include "detect/tmcd.h"

#include <fstream>

#include "detect/quicktime_boxen.h"

namespace ovrel {
namespace {

// Passing none through lets lookups be chained without a check at each level.
std::optional<QtBox> kind(std::istream& datei, const std::optional<QtBox>& eltern, std::string_view typ) {
  if (!eltern) return std::nullopt;
  return box_suchen(datei, eltern->inhalt_start, eltern->ende, typ);
}

// The start of one track when it is a usable timecode track.
std::optional<double> spur_lesen(std::istream& datei, const QtBox& trak, bool& weiter) {
  weiter = true;
  auto mdia = kind(datei, trak, "mdia");
  auto hdlr = kind(datei, mdia, "hdlr");
  if (!hdlr) return std::nullopt;
  // The handler type is the third four-byte field of hdlr, after version/flags and the component
  // type.
  auto handler = bytes_lesen(datei, hdlr->inhalt_start + 8, 4);
  // An unreadable handler stops the whole search, not just this track.
  if (!handler) { weiter = false; return std::nullopt; }
  if (*handler != "tmcd") return std::nullopt;

  // From here on this track decides, unless its description isn't "tmcd".
  weiter = false;
  auto stbl = kind(datei, kind(datei, mdia, "minf"), "stbl");
  auto stsd = kind(datei, stbl, "stsd");
  if (!stsd) return std::nullopt;
  // After stsd's version/flags and entry count, the first entry is read through byte 34; its
  // format sits at 4 and its frames-per-second count at 32.
  auto beschreibung = bytes_lesen(datei, stsd->inhalt_start + 8, 35);
  if (!beschreibung) return std::nullopt;
  if (beschreibung->substr(4, 4) != "tmcd") { weiter = true; return std::nullopt; }
  unsigned n = static_cast<unsigned char>((*beschreibung)[32]);
  // Zero is raised to one so the division below can't be by zero.
  if (n == 0) n = 1;

  std::optional<std::uint64_t> versatz;
  if (auto stco = kind(datei, stbl, "stco")) {
    // Only the first chunk offset is read, because the first sample lies at the start of that
    // chunk.
    if (auto b = bytes_lesen(datei, stco->inhalt_start + 8, 4)) versatz = be32(*b);
  } else if (auto co64 = kind(datei, stbl, "co64")) {
    if (auto b = bytes_lesen(datei, co64->inhalt_start + 8, 8)) versatz = be64(*b);
  }
  if (!versatz) return std::nullopt;
  auto zaehler = bytes_lesen(datei, *versatz, 4);
  if (!zaehler) return std::nullopt;
  // For example, a counter of 86400 with 24 frames per second gives 3600.0 seconds.
  return static_cast<double>(be32(*zaehler)) / n;
}

}  // namespace

std::optional<double> tmcd_lesen(const std::filesystem::path& pfad) {
  std::ifstream datei(pfad, std::ios::binary);
  if (!datei) return std::nullopt;
  datei.seekg(0, std::ios::end);
  auto groesse = datei.tellg();
  // tellg returns -1 when the size can't be determined.
  if (groesse < 0) return std::nullopt;
  auto moov = box_suchen(datei, 0, static_cast<std::uint64_t>(groesse), "moov");
  if (!moov) return std::nullopt;
  for (auto& box : boxen_lesen(datei, moov->inhalt_start, moov->ende)) {
    if (box.typ != "trak") continue;
    bool weiter = true;
    auto start = spur_lesen(datei, box, weiter);
    // Returns at the first track that gives a start, or at a timecode track that fails.
    if (start || !weiter) return start;
  }
  return std::nullopt;
}

}  // namespace ovrel
