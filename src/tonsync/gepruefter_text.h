// The files of the sound-sync store ("Tonsync/Karten", "Tonsync/Paare") hold
// their JSON text beside an XXH3-64 of its bytes, as the envelope files do,
// so that a file changed on the disk is known and made again instead of
// used: {"xxh3":"<16 lower-case hex digits>","inhalt":<the text>}. Files are
// replaced through a temporary file of the writing thread and a rename, so a
// reader sees the old or the new file, never half of one. Safe from any
// number of threads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dateien.h"

namespace ovrel {

std::string mit_pruefsumme(std::string_view text);

// The text of such a file; none when the file isn't of this form or the sum
// doesn't match its text.
std::optional<std::string_view> pruefsumme_pruefen(std::string_view datei);

// The text of the file `datei`; none when it can't be read or doesn't pass pruefsumme_pruefen.
std::optional<std::string> gepruefte_datei_lesen(Dateisystem& fs, const std::filesystem::path& datei);
// Writes `text` with its sum to `datei`, creating its folder; failures are dropped.
void gepruefte_datei_schreiben(Dateisystem& fs, const std::filesystem::path& datei, std::string_view text);

}  // namespace ovrel
