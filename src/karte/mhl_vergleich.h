// A folder source that carries its own ASC MHL: the files its manifests list
// (the copy takes along those its walk leaves out, such as hidden names), and
// the comparison of the copy with each manifest.
//
// Runs on the card thread under the copy lock; shares nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "karte/kartendokumente.h"
#include "offload/fortschritt_meldung.h"
#include "offload/karte_kopieren.h"

namespace ovrel {

// Every file path (relative to `quelle`) that a generation of a card folder
// in `relative_ordner` lists, for the copy to take along what its walk leaves
// out; the copy decides which of them lie in `quelle` as regular files.
std::vector<std::filesystem::path> gelistete_dateien(const std::filesystem::path& quelle,
                                                     const std::vector<std::filesystem::path>& relative_ordner,
                                                     Dateisystem& ablage);

// Compares the copied records with the first generation of each card folder
// in `relative_ordner`, in turn. Gives the number of copied files those
// manifests don't list (their "ascmhl" folders aside), or the failure:
// "Existing ASC MHL unreadable: {}" or "Source doesn't match its ASC MHL – …".
std::expected<std::uint64_t, std::string> mit_eigener_mhl_vergleichen(
    const std::filesystem::path& quelle, const std::vector<std::filesystem::path>& relative_ordner,
    std::span<const Dateieintrag> records, const MhlLeser& leser);

}  // namespace ovrel
