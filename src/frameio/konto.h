// The stored Frame.io account (frameio.json in the data folder): its record,
// reading it back, and writing it owner-only through a temporary file, a
// flush and a rename, so a crash never leaves half a file of tokens. A
// read-only file is left as it is.
//
// Every change of the file goes through konto_aendern, the one writer: under
// konto_sperre() it reads the file as it is now, changes only the fields of
// its caller (the token renewal its tokens, the project choice its project)
// and writes that, so no writer puts back what another changed meanwhile and
// nothing written is older than what it replaces. The lock is held only for
// that read and write, never across a request. konto_lesen and
// konto_schreiben are safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

inline constexpr std::string_view nicht_verbunden = "Not connected to Frame.io";

// The one lock over every read-modify-write of frameio.json in this process.
std::mutex& konto_sperre();

// Under konto_sperre(): reads the file, lets `aendern` change the record and
// writes it when `aendern` returns true. Gives the record the file holds
// afterwards. Fails with "Not connected to Frame.io" when the file holds no
// account (nothing is written: a removed account is never made again), or
// with the write's error.
std::expected<Konto, std::string> konto_aendern(const std::filesystem::path& datei,
                                                const std::function<bool(Konto&)>& aendern);

}  // namespace ovrel
