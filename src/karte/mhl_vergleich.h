// A folder source that carries its own ASC MHL: the files its manifests list
// but the card walk leaves out (hidden names), copied like the rest, and the
// comparison of the copy with each manifest.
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

// Copies and verifies every file that a generation of a card folder in
// `relative_ordner` lists, that lies in `quelle` as a regular file and that
// `kopie` lacks, into `haupt` and `backups`, and adds it to `kopie`.
std::expected<void, std::string> gelistete_dateien_kopieren(const std::filesystem::path& quelle,
                                                            const std::filesystem::path& haupt,
                                                            const std::vector<std::filesystem::path>& backups,
                                                            std::span<const Pruefsumme> algorithmen,
                                                            const std::vector<std::filesystem::path>& relative_ordner,
                                                            bool fortsetzen, Kartenkopie& kopie,
                                                            Dateisystem& ablage);

// Compares the copied records with the first generation of each card folder
// in `relative_ordner`, in turn. Gives the number of copied files those
// manifests don't list (their "ascmhl" folders aside), or the failure:
// "Existing ASC MHL unreadable: {}" or "Source doesn't match its ASC MHL – …".
std::expected<std::uint64_t, std::string> mit_eigener_mhl_vergleichen(
    const std::filesystem::path& quelle, const std::vector<std::filesystem::path>& relative_ordner,
    std::span<const Dateieintrag> records, const MhlLeser& leser);

}  // namespace ovrel
