// Reading one card folder back against its reference list: which recorded
// files are intact, missing or changed, and which files the list doesn't
// name (the card flow's certificate page and checksum lists beside the copy
// are not counted among those).
//
// No link is followed below the card folder: a recorded path that runs
// through a link is missing, and one that names a link (or anything but a
// regular file) is changed. Runs on the caller's thread; reads only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "offload/dateieintrag.h"
#include "platform/dateien.h"
#include "sync/kartenpruefung.h"

namespace ovrel {

// Called after each reference entry with its recorded size and whether a
// file was found for it (counted in `ok` or `abweichend`).
using PruefSchritt = std::function<void(std::uint64_t groesse, bool gefunden)>;

// Fills `dateien`, `ok`, `fehlend`, `abweichend`, `neu` and `aus_cache` of `ergebnis`.
// A file of another size is changed without being read.
void karte_pruefen(const std::filesystem::path& kartenordner,
                   std::span<const Dateieintrag> referenz, Kartenpruefung& ergebnis,
                   const PruefSchritt& schritt, Dateisystem& fs);

}  // namespace ovrel
