// Turning texts from users and devices into safe folder and file names.
//
// Every text that becomes one path component passes through here, so that no
// name can split into two levels, climb out of its parent ("." and ".."), or
// hold characters that a file system refuses. Pure and thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ovrel {

// The longest name, in bytes, that common file systems accept for one level.
inline constexpr std::size_t max_namenslaenge = 255;

// `text` with / \ : * ? " < > | and every control character (NUL included)
// replaced by "-", cut to at most 255 bytes on a character boundary.
std::string dateiname_saeubern(std::string_view text);

// Cuts `text` to at most `max` bytes without splitting a UTF-8 sequence.
void auf_laenge_kuerzen(std::string& text, std::size_t max);

// `dateiname_saeubern` without the cut: same length in bytes.
std::string zeichen_ersetzen(std::string_view text);

// `text` as one folder level: cleaned as above, then trimmed of white space,
// "_", "-" and "." at both ends; "-" when nothing is left. The result is never
// empty, ".", "..", and holds no separator.
std::string ordnername_saeubern(std::string_view text);

// The production name as the production folder's name: trimmed and cleaned
// like `dateiname_saeubern`; a name of only dots ("." or "..") has its dots
// replaced by "-", so the folder always lies inside its destination.
std::string produktionsname_als_ordner(std::string_view production);

}  // namespace ovrel
