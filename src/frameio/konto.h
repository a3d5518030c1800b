// The stored Frame.io account (frameio.json in the data folder): its record,
// reading it back, and writing it owner-only through a temporary file, a
// flush and a rename, so a crash never leaves half a file of tokens. A
// read-only file is left as it is.
//
// konto_lesen and konto_schreiben are safe from any thread, but a
// read-modify-write must hold konto_sperre() from the read to the write so
// that two writers (the token refresh, the project choice) never lose each
// other's change.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace ovrel {

struct Konto {
  std::string access_token;
  std::string refresh_token;
  std::int64_t laeuft_ab = 0;  // Unix seconds from which access_token counts as expired
  std::string name;
  std::string account_id;
  std::string projekt_id;
  std::string projekt_name;
  std::string root_folder_id;

  bool operator==(const Konto&) const = default;
};

// Nothing when the file is missing, unreadable or malformed.
std::optional<Konto> konto_lesen(const std::filesystem::path& datei);

// The file's text: the eight keys in order, two-blank indentation, no final line break.
std::string konto_text(const Konto& konto);

// On failure the old content stays in place and the error says why
// ("{path}: the file is read-only", "{path}: {system message}").
std::expected<void, std::string> konto_schreiben(const Konto& konto, const std::filesystem::path& datei);

// The one lock over every read-modify-write of frameio.json in this process.
std::mutex& konto_sperre();

}  // namespace ovrel
