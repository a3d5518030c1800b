// The ASC MHL record of a card's copy: the history a folder source brings
// along (its generation files and chain, copied and read back), the paths
// that history lists, which copied names can be recorded as they are, and
// the new generation with its chain.
//
// Runs on the calling thread; nothing here replaces an existing file.
// Thread-safe apart from two writers on one card folder (see mhl_generation.h).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mhl/mhl_generation.h"
#include "offload/dateieintrag.h"
#include "platform/dateien.h"

namespace ovrel {

// The paths every generation in `quelle`'s "ascmhl" folder lists: files (in
// <hash>) and folders (in <directoryhash>). Paths that could lead outside the
// card folder are left out; unreadable generations add nothing.
struct MhlGelistet {
  std::set<std::string> dateien;
  std::set<std::string> ordner;
};
MhlGelistet mhl_gelistet(const std::filesystem::path& quelle, Dateisystem& ablage);

// Copies every regular file of `quelle`/ascmhl whose name doesn't start with
// "." and isn't a system entry into `ziel`/ascmhl, creating it exclusively,
// and reads it back. Errors: "ASC MHL history mismatch: {file}" or
// "{path}: {error}".
std::expected<void, std::string> mhl_historie_kopieren(const std::filesystem::path& quelle,
                                                       const std::filesystem::path& ziel, Dateisystem& ablage);

// The records split by whether ASC MHL can record them: a path XML can't
// carry, or one that isn't the name the file has in `kartenordner` (a name
// that isn't UTF-8 reaches the records repaired), is left out, as
// "{name} (the name holds a control character)" or "… isn't valid UTF-8 text)",
// the name shown on one line. Only names holding U+FFFD are looked up in
// `kartenordner`: any other is the name the copy gave its file.
struct MhlAufnahme {
  std::vector<Dateieintrag> aufnehmbar;
  std::vector<std::string> ausgelassen;
};
MhlAufnahme mhl_aufnahme(const std::filesystem::path& kartenordner, std::span<const Dateieintrag> records,
                         Dateisystem& ablage);

// Writes the card folder's ASC MHL of the records `aufnahme` (mhl_aufnahme of
// this card folder) finds recordable (fails when it left out every one): with `historie` (the paths the source's
// first generation lists) the source's history is copied first and the new
// generation marks those paths "verified", else a first generation marks
// every file "original". Folders the history lists are created. Fails with
// "Couldn't write the ASC MHL to {card folder}: {reason}", a path inside the
// card folder given from it in the reason.
std::expected<MhlGeneration, std::string> karten_mhl_schreiben(
    const std::filesystem::path& kartenordner, const MhlAufnahme& aufnahme, UtcZeit zeit,
    std::string_view hostname, std::string_view version, const std::filesystem::path& quelle,
    const std::optional<std::set<std::string>>& historie, Dateisystem& ablage);

}  // namespace ovrel
