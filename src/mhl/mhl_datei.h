// Reading one file of a card folder's "ascmhl" record. The record of a card
// or folder source comes from outside: a file is read only when it is itself
// a regular file (a link is never followed, a FIFO or device never waited
// on) of at most `mhl_dateigrenze` bytes. Thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/dateien.h"

namespace ovrel {

// Far above any real generation (a card of a million files is some hundred MB).
inline constexpr std::uint64_t mhl_dateigrenze = 256ull << 20;

// The file's bytes, or the error of the read.
std::expected<std::string, std::error_code> mhl_datei_lesen(Dateisystem& ablage, const std::filesystem::path& datei);

// The text for a file that `mhl_datei_lesen` refused for what it is: "{file}:
// not a regular file" or "{file}: larger than 256 MiB". Nothing for an
// ordinary read error, which callers word as they always do.
std::optional<std::string> mhl_abgelehnt(const std::filesystem::path& datei, std::error_code fehler);

}  // namespace ovrel
