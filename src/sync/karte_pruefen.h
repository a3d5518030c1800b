// Reading one card folder back against its reference list: which recorded
// files are intact, missing, changed or unreadable, and which files the list doesn't
// name (the card flow's certificate page and checksum lists beside the copy
// are not counted among those).
//
// No link is followed below the card folder: a recorded path that runs
// through a link is missing, and one that names a link (or anything but a
// regular file) is changed. A file that can't be looked at or read is
// asked of the caller first: a drive that went away stops the card, since a
// file never compared is neither missing nor changed. Runs on the caller's
// thread; reads only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <system_error>

#include "offload/dateieintrag.h"
#include "platform/dateien.h"
#include "sync/kartenpruefung.h"

namespace ovrel {

// Called after each reference entry with its recorded size and whether a
// file was found and read for it (counted in `ok` or `abweichend`).
using PruefSchritt = std::function<void(std::uint64_t groesse, bool gefunden)>;

// Asked with the error of a file that couldn't be looked at or read: true
// when the card's drive went away (its mount gone, another file system at
// its place, its device gone), false when the drive is still there.
using LaufwerkWeg = std::function<bool(std::error_code)>;

// Fills `dateien`, `ok`, `fehlend`, `abweichend`, `unlesbar`, `neu` and
// `aus_cache` of `ergebnis`. A file of another size is changed without
// being read. When `weg` says the drive went away it stops there, sets
// `nicht_gelesen` and returns false: what it filled in then is incomplete.
bool karte_pruefen(const std::filesystem::path& kartenordner,
                   std::span<const Dateieintrag> referenz, Kartenpruefung& ergebnis,
                   const PruefSchritt& schritt, Dateisystem& fs, const LaufwerkWeg& weg = {});

}  // namespace ovrel
