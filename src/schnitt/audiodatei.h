// The sound-file test by file name that decides which clips of a card are
// picture. Pure, safe from any thread.
#pragma once

#include <string_view>

namespace ovrel {

// True when the last component's extension, lower-cased, is wav, bwf, rf64,
// w64, aif, aiff, flac or mp3 (a name whose only dot is its first character
// has no extension).
bool ist_audiodatei(std::string_view name);

}  // namespace ovrel
