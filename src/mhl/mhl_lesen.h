// Reading ASC MHL generations back: one `MhlEintrag` per file entry, and a
// card folder's history (its first generation).
//
// Tolerance: the text must be well-formed XML (a cut-off or damaged file is
// refused, never read in part). Elements are matched by local name, so a
// namespace prefix doesn't matter; entities, numeric character references
// and character data sections are decoded. Entries are the <hash> elements
// of the root <hashlist>'s <hashes>, in document order; directory hashes,
// the root hash, metadata and references are ignored, and so are the
// "action" and "hashdate" attributes ("original", "verified", "failed"
// alike). Of each entry the path is read exactly as written (a name may
// begin with a blank), and the first c4, md5, sha1, xxh128, xxh3 and xxh64
// child trimmed of white space; empty ones and other hash formats are left
// out. Entries are not merged. Pure functions apart
// from the file reads, thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offload/dateieintrag.h"
#include "platform/dateien.h"

namespace ovrel {

struct MhlEintrag {
  std::string path;            // as written: relative to the card folder, "/" between parts
  std::uint64_t size = 0;      // 0 when absent or not an unsigned decimal ("+" allowed)
  UtcZeit lastmodificationdate{};  // 1970-01-01T00:00:00 UTC when absent or malformed
  std::vector<std::pair<std::string, std::string>> hashes;  // order c4, md5, sha1, xxh128, xxh3, xxh64
};

// The entries of one generation's text, or why the text can't be read:
// "not well-formed XML (…)".
std::expected<std::vector<MhlEintrag>, std::string> mhl_eintraege(std::string_view text);

// The entries of one generation's text; a text that can't be read gives an
// empty list, as one without entries does.
std::vector<MhlEintrag> mhl_parsen(std::string_view text);

// The entries of the card folder's first generation in name order. Errors:
// "no ASC MHL file"; what `mhl_datei_lesen` refuses, or the platform's text
// when it can't be read ("stream did not contain valid UTF-8" for other bytes
// than UTF-8 text); "{file}: not
// well-formed XML (…)"; "{file}: no hashes". Later generations are not tried.
std::expected<std::vector<MhlEintrag>, std::string> mhl_lesen(
    Dateisystem& ablage, const std::filesystem::path& kartenordner);

// The list, or an empty one for an error.
std::vector<MhlEintrag> liste_oder_leer(std::expected<std::vector<MhlEintrag>, std::string> ergebnis);

// Paths read from an ASC MHL file come from outside: true only for a
// relative path of non-empty components separated by "/", none of them "."
// or "..", without backslash or NUL. Callers refuse every other path
// rather than touch a file outside the card folder.
bool mhl_pfad_zulaessig(std::string_view pfad);

}  // namespace ovrel
