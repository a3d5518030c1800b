// Texts from outside: the UTF-8 check of paths where they come in (the
// environment, the file system), and Unicode white-space trimming for names
// the user types. The byte-level UTF-8 check and repair are utf8_gueltig and
// utf8_ersetzt. Also the ASCII character classes, case mapping and
// comparison that names and file names are checked with. Pure and
// thread-safe.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/xml_zeichen.h"

namespace ovrel {

// The path's text when it is valid UTF-8, else "{path}: path contains invalid UTF-8 characters"
// (the path shown with U+FFFD in place of the bad bytes).
std::expected<std::string, std::string> pfad_als_utf8(const std::filesystem::path& pfad);

// True for the code points Unicode marks as White_Space.
bool ist_leerraum(char32_t c);

// `text` without Unicode white space (the White_Space property) at both ends.
std::string_view leerraum_trimmen(std::string_view text);

// Blank: empty or nothing but Unicode white space. The one rule for every
// name, label and field that counts as missing when blank.
bool ist_leer(std::string_view text);

// 'A'–'Z' and 'a'–'z'; '0'–'9'.
bool ascii_buchstabe(char c);
bool ascii_ziffer(char c);

// `text` with its ASCII letters in lower or upper case; other bytes unchanged.
std::string ascii_klein(std::string_view text);
std::string ascii_gross(std::string_view text);

// True when the two texts are equal with ASCII letters compared without case.
bool gleich_ohne_ascii_gross(std::string_view a, std::string_view b);

}  // namespace ovrel
