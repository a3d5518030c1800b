// The update feed's manifest, the JSON file at the updater's endpoint:
//   {"version": "0.58.0", "notes": "…", "pub_date": "…",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "…", "size": 12345678}}}
// "signature" is the Base64 text of the package's minisign signature file;
// its trusted comment is "ovrel {version}" (further fields may follow a tab).
// "size", the package's length in bytes, may be left out; it is at most
// paket_grenze, and the download refuses a package larger than it.
// The manifest comes from the network and is checked member by member. Pure
// and thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "update/version.h"

namespace ovrel {

// The largest package the updater downloads.
inline constexpr std::uint64_t paket_grenze = 512ull << 20;

struct Release {
  std::string version;               // as the manifest writes it
  std::optional<std::string> notes;  // none when the manifest gives none
  std::string url;                   // the package for this system
  std::string signatur;              // Base64 of the minisign signature file
  std::uint64_t groesse = paket_grenze;  // the most bytes the package may have
};

// The manifest's key for the program's packages on this machine: "linux-" and the machine's
// architecture ("linux-x86_64", "linux-aarch64").
std::string_view update_plattform();

// The release the manifest offers when its version is newer than `laufend`,
// std::nullopt when it is not. A manifest that is no JSON object, lacks a
// valid "version", or offers a newer release without a package for
// `plattform` fails with a one-line text.
std::expected<std::optional<Release>, std::string> manifest_lesen(std::string_view json, const Version& laufend,
                                                                   std::string_view plattform);

}  // namespace ovrel
