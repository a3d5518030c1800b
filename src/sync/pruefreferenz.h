// What a drive check compares a card folder with: the files its ASC MHL
// history recorded with an XXH3-64 value, from the first generation (in
// name order) that holds any. Generations appended by earlier checks come
// later and never take its place.
//
// Paths in the history are outside input: a path that isn't a plain
// relative path inside the card folder makes the folder an error, and no
// file outside it is ever read. Reads only; thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "offload/dateieintrag.h"

#include "platform/dateien.h"

namespace ovrel {

// A hexadecimal unsigned 64-bit number: digits, a-f, A-F, an optional
// leading "+". Errors: "cannot parse integer from empty string", "invalid
// digit found in string", "number too large to fit in target type".
std::expected<std::uint64_t, std::string> xxh3_lesen(std::string_view text);

// The reference list, one `Dateieintrag` (no further checksums) per entry
// with an "xxh3" value, in file order. Errors: "no ASC MHL file"; the
// system's text when a generation can't be read ("stream did not contain
// valid UTF-8" for other bytes); "{file}: {reason}" for an xxh3 value that
// isn't a number; "{file}: unsafe path {path}" for a path leading out of
// the card folder; "{first file}: no hashes".
std::expected<std::vector<Dateieintrag>, std::string> referenz_lesen(
    const std::filesystem::path& kartenordner, Dateisystem& ablage);

}  // namespace ovrel
