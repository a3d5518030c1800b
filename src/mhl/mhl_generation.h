// Writing a card folder's ASC MHL record: the generation files and the
// chain file in its "ascmhl" folder.
//
// A new generation takes the highest sequence number present (in a file
// name or in the chain) plus one and is created exclusively, so no existing
// file is ever overwritten. The chain is replaced through a temporary file
// and a rename; a chain that is absent, unreadable or damaged is rebuilt
// from the generation files present, a damaged one first kept aside as
// "ascmhl_chain.xml.unreadable-{time}Z".
//
// The operations run on the caller's thread. Writers in this process take
// the card folder's lock (kartenordner_sperre.h) for the numbering, the
// generation and the chain; a writer in another process can at worst make
// the exclusive creation fail, never overwrite a generation.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mhl/mhl_kette.h"
#include "mhl/mhl_xml.h"
#include "offload/dateieintrag.h"
#include "platform/dateien.h"

namespace ovrel {

// The chain file's name in a card folder's "ascmhl" folder.
inline constexpr std::string_view mhl_kettenname = "ascmhl_chain.xml";

struct MhlGeneration {
  std::string dateiname;  // the generation file's name, no folder
  std::string c4;         // C4 id of its bytes
};

// True when the part of `name` after its last "." is exactly "mhl" and that
// dot is not the name's first character.
bool hat_endung_mhl(std::string_view name);

// The full paths of the regular files in the card folder's "ascmhl" folder
// whose extension is exactly "mhl" (a name ".mhl" has none), sorted by name
// byte by byte. Links, folders, FIFOs and devices are left out. Empty when
// "ascmhl" is not itself a folder or can't be listed; never fails.
std::vector<std::filesystem::path> mhl_generationen(Dateisystem& ablage,
                                                    const std::filesystem::path& kartenordner);

// The sequence number a generation file name starts with (the digits before
// the first "_"), or nothing; a number past `mhl_nummer_grenze` is nothing.
std::optional<std::uint64_t> mhl_nummer(std::string_view dateiname);

// The card folder's newest generation: the one with the highest sequence
// number (names without a readable number don't count), or nothing.
std::optional<std::filesystem::path> mhl_neueste_generation(Dateisystem& ablage,
                                                            const std::filesystem::path& kartenordner);

// The ignore patterns of the card folder's newest generation (highest
// sequence number), in their order; patterns XML can't carry are left out.
// Empty when there is none or it can't be read.
std::vector<std::string> mhl_ignoriermuster_lesen(Dateisystem& ablage, const std::filesystem::path& kartenordner);

// Writes the next generation of the files into the card folder's "ascmhl"
// (created when missing) and adds it to the chain. It carries the ignore
// patterns of the generation before it, then those of `ignorieren`, so what
// an earlier generation left out is never reported as new. Errors are one line: the
// platform's text for a failed write, or what `mhl_xml` refuses. When the
// generation is written but the chain can't be, the generation stays.
std::expected<MhlGeneration, std::string> mhl_generation_schreiben(
    Dateisystem& ablage, const std::filesystem::path& kartenordner,
    std::span<const Dateieintrag> dateien, UtcZeit erstellt, std::string_view hostname,
    std::string_view version, std::string_view prozess, const MhlAktionsregel& aktion,
    std::span<const std::string> ignorieren = {});

}  // namespace ovrel
