// A card's identity: the fingerprint of its file layout (relative paths and
// sizes) and the probe of its content (the cheap per-file fingerprints),
// each 16 lower-case hex digits of an XXH3-64 value. Reads only directory
// metadata and at most 8 KiB per file (or nothing, taken from a copy); the
// fingerprint runs on the calling thread, the probe reads its files 16 at a time. Shares nothing.
// The card flow walks its card once (`dateiliste_lesen`) and gives both the
// same list; the forms taking a folder walk it themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "offload/dateieintrag.h"
#include "offload/dateilauf.h"
#include "platform/dateien.h"

namespace ovrel {

// 16 lower-case hex digits, leading zeros kept.
std::string hex16(std::uint64_t wert);

// XXH3-64 over every file of the card in walk order: its "/"-path relative to
// `quelle` (the whole path when it can't be made relative) and its size as 8
// bytes, least significant first (0 when unreadable).
std::string karten_fingerabdruck(const Dateiliste& karte);
std::string karten_fingerabdruck(const std::filesystem::path& quelle, Dateisystem& ablage);

// XXH3-64 over each file's `fingerabdruck` as 8 bytes, least significant first.
std::string karten_probe(const Dateiliste& karte, Dateisystem& ablage);
std::string karten_probe(const std::filesystem::path& quelle, Dateisystem& ablage);

// The probe of the card at `quelle` whose files (`dateien`, in walk order)
// were copied: each file's fingerprint as its copy read it (`kopiert`), read
// from the card only for a file the copy left out. So a card that needs its
// probe only for its entry is read once, by its copy.
std::string karten_probe(const std::filesystem::path& quelle, const std::vector<std::filesystem::path>& dateien,
                         const std::vector<Dateieintrag>& kopiert, Dateisystem& ablage);

}  // namespace ovrel
