// Puts a verified package in place of the program's executable: written
// beside it through an exclusive temporary file, flushed, made executable and
// renamed over it, so the file at that name is always either the old or the
// new program. Thread-safe; two installs at once each finish with one whole
// program in place.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dateien.h"

namespace ovrel {

// Replaces `programm` with `paket`. Fails with "The update could not be
// installed: {path}: {system error}"; the old program then stays untouched and
// no temporary file is left behind.
std::expected<void, std::string> programm_ersetzen(Dateisystem& ablage, const std::filesystem::path& programm,
                                                   std::string_view paket);

}  // namespace ovrel
