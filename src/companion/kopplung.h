// The pairing record `Kopplung` and its file companion.json in the data
// folder: the desktop's id at the relay, the secret that signs relay
// requests and the key that seals payloads for the phone. The file is
// written owner-only (0600) and read strictly: anything but three texts of
// the exact lengths in lower-case hex counts as not paired. Every function is
// thread-safe; a reader that meets a file being replaced gets the old or the
// new record.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/zufall.h"

namespace ovrel {

struct Kopplung {
  std::string mac_id;  // 32 hex digits
  std::string secret;  // 64 hex digits
  std::string key;     // 64 hex digits

  bool operator==(const Kopplung&) const = default;
};

// The record in `text`: one JSON object with the texts `mac_id`, `secret`
// and `key` (each once, in any order, other members skipped), or an array of
// exactly these three texts; each of the right length in lower-case hex.
// Anything else gives none.
std::optional<Kopplung> kopplung_aus_text(std::string_view text);

// The record in the file, or none when it is missing, unreadable, not UTF-8
// or not a valid record. Reports nothing.
std::optional<Kopplung> kopplung_lesen(const std::filesystem::path& datei);

// The file's text: pretty JSON, members mac_id, secret, key, no final line break.
std::string kopplung_text(const Kopplung& k);

// A new record from 16, 32 and 32 fresh random bytes, or the random source's error.
std::expected<Kopplung, std::string> kopplung_erzeugen(Zufall& zufall = system_zufall());

// Replaces the file with the record, owner-only; the error is "{path}: {system message}".
std::expected<void, std::string> kopplung_schreiben(const std::filesystem::path& datei, const Kopplung& k);

// "companion.json" in the data folder.
std::filesystem::path kopplung_pfad(const std::filesystem::path& datenordner);

}  // namespace ovrel
