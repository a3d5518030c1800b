// The text of one ASC MHL v2 generation and the name of its file.
//
// A generation lists each copied file with its size, modification date and
// hash elements in the order c4, md5, sha1, xxh128, xxh3, xxh64. Pure
// functions, thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "offload/dateieintrag.h"

namespace ovrel {

// Gives the action of a file's hash elements: "original" or "verified".
using MhlAktionsregel = std::function<std::string_view(const Dateieintrag&)>;

// "verified" when the entry's `pfad` is in `pfade` (exact text), else
// "original".
std::string_view mhl_aktion(const std::set<std::string>& pfade, const Dateieintrag& eintrag);

// Always "verified".
std::string_view mhl_immer_verifiziert(const Dateieintrag& eintrag);

// The generation text for the files in order: `prozess` is "transfer" or
// "in-place"; `aktion` is called once per file. Fails, touching nothing,
// when a path, the host name or the tool version can't be written as XML
// text; the error names it. `ignorieren` adds patterns (gitignore syntax) to
// the fixed ignore list, for files written beside the copy afterwards; a
// pattern the list holds already is written once. A second checksum of one algorithm is left out,
// and checksums ASC MHL has no element for (sha256, sha512, xxh32) too.
std::expected<std::string, std::string> mhl_xml(std::span<const Dateieintrag> dateien,
                                                UtcZeit erstellt, std::string_view hostname,
                                                std::string_view version,
                                                std::string_view prozess,
                                                const MhlAktionsregel& aktion,
                                                std::span<const std::string> ignorieren = {});

// `name` as an ignore pattern that matches exactly that file name, the
// pattern characters escaped. Not anchored: verifiers match patterns
// against whole paths, where an anchored pattern would never match.
std::string mhl_ignoriermuster(std::string_view name);

// The card folder's own name as text: its last component (a trailing "/"
// or "." ignored), ill-formed bytes as U+FFFD; empty when there is none.
std::string mhl_ordnername(const std::filesystem::path& kartenordner);

// "{:04}_{}_{}Z.mhl": sequence number, folder name, UTC creation time.
std::string mhl_dateiname(std::uint64_t nummer, std::string_view ordnername, UtcZeit erstellt);

}  // namespace ovrel
