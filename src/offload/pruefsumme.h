// The optional checksum algorithms a user can add to every copy.
//
// XXH3-64 is always computed and is not a member of this set. The order of
// the enumeration is fixed: it is the order of the settings check boxes and
// of every list sorted "into algorithm order". Names are the only stored form.
// Constants and pure functions, safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace ovrel {

enum class Pruefsumme : std::uint8_t {
  Md5 = 0,
  Sha1 = 1,
  Sha256 = 2,
  Sha512 = 3,
  Xxh32 = 4,
  Xxh64 = 5,
  Xxh128 = 6,
  C4 = 7,
};

inline constexpr std::array<Pruefsumme, 8> alle_pruefsummen = {
    Pruefsumme::Md5,   Pruefsumme::Sha1,  Pruefsumme::Sha256, Pruefsumme::Sha512,
    Pruefsumme::Xxh32, Pruefsumme::Xxh64, Pruefsumme::Xxh128, Pruefsumme::C4,
};

// Stored name: "md5", "sha1", … "c4".
std::string_view pruefsumme_name(Pruefsumme p);

// Name shown to the user: "MD5", "SHA-1", … "C4".
std::string_view pruefsumme_anzeigename(Pruefsumme p);

// The algorithm whose stored name equals `name` exactly (case matters), or
// "unknown variant `{name}`, expected one of `md5`, `sha1`, …".
std::expected<Pruefsumme, std::string> pruefsumme_kennung(std::string_view name);

}  // namespace ovrel
