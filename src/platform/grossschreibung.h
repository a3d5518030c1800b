// Upper-casing with the full Unicode case mappings ("ß" becomes "SS"), and
// one character to one, as drives that ignore case compare names: exFAT's
// own table, and the Unicode simple mappings for the others. Pure and
// thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace ovrel {

// `text` in upper case; invalid UTF-8 bytes become U+FFFD first.
std::string unicode_gross(std::string_view text);

// `text` with each character of the Basic Multilingual Plane in its simple
// upper case, one character to one, as exFAT and NTFS fold names through
// their tables ("é" becomes "É", "ß" stays, so "Straße" and "STRASSE"
// differ). Characters beyond it, the two that would fold to ASCII ("ı",
// "ſ") and bytes that are not UTF-8 stay as they are. Where the drives'
// older tables fold less (title-case letters, letters newer than the
// table), this folds more: names it calls one may still be two there,
// never the other way round.
std::string zeichenweise_gross(std::string_view text);

// `text` as an exFAT volume compares names: each character of the Basic
// Multilingual Plane through the up-case table a volume formatted today
// carries (circled letters and small Roman numerals fold, "ß", "ı" and "ſ"
// stay), everything else as it is. Two names are one file there exactly
// when their results are equal.
std::string exfat_gross(std::string_view text);

}  // namespace ovrel
