// The files of the sound-sync store ("Tonsync/Karten", "Tonsync/Paare") hold
// their JSON text beside an XXH3-64 of its bytes, as the envelope files do,
// so that a file changed on the disk is known and made again instead of
// used: {"xxh3":"<16 lower-case hex digits>","inhalt":<the text>}. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovrel {

std::string mit_pruefsumme(std::string_view text);

// The text of such a file; none when the file isn't of this form or the sum
// doesn't match its text.
std::optional<std::string_view> pruefsumme_pruefen(std::string_view datei);

}  // namespace ovrel
