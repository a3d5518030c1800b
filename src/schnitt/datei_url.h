// File URLs for the xmeml <pathurl> element. Pure functions, safe from any
// thread.
#pragma once

#include <filesystem>
#include <string>

namespace ovrel {

// "file://" and the path with '/' separators, a drive path ("C:/…") given a
// leading '/', a "\\?\" prefix dropped, and every byte other than A–Z a–z
// 0–9 - . / _ ~ written as %XX (upper-case hex). Bytes that aren't UTF-8 are
// first replaced by U+FFFD.
std::string datei_url(const std::filesystem::path& pfad);

// The <pathurl> content: `datei_url` with host "localhost", escaped for XML.
std::string pfad_url(const std::filesystem::path& pfad);

}  // namespace ovrel
