/*
 * Checks paths for UTF-8, trims Unicode white space at both ends and maps ASCII letters. All
 * decoding comes from `utf8_zeichen`, so an ill-formed sequence is never taken as white space, and
 * trimming stops when it reaches one.
 */
#include "base/utf8.h"

#include <algorithm>

namespace ovrel {
namespace {

// Length of the white-space character that `text` starts or ends with, or 0.
std::size_t vorne(std::string_view text) {
  Utf8Zeichen z = utf8_zeichen(text);
  return z.laenge && ist_leerraum(z.wert) ? z.laenge : 0;
}

// Tries 1 to 4 bytes back and takes the first suffix that decodes to exactly one white-space
// character of that length. For a text ending in U+3000 (E3 80 80), n=1 and n=2 fail because a
// continuation byte starts no character, and n=3 succeeds.
std::size_t hinten(std::string_view text) {
  for (std::size_t n = 1; n <= 4 && n <= text.size(); ++n) {
    Utf8Zeichen z = utf8_zeichen(text.substr(text.size() - n));
    if (z.laenge == n && ist_leerraum(z.wert)) return n;
  }
  return 0;
}

}  // namespace

std::expected<std::string, std::string> pfad_als_utf8(const std::filesystem::path& pfad) {
  const std::string& s = pfad.native();
  // Valid bytes are returned unchanged, so the caller gets the exact name and not a repaired one.
  if (utf8_gueltig(s)) return s;
  return std::unexpected(utf8_ersetzt(s) + ": path contains invalid UTF-8 characters");
}

bool ist_leerraum(char32_t c) {
  // 0x09 to 0x0D covers TAB, LF, VT, FF and CR.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Each loop round strips one whole character, until the character at that end is no longer white
// space or the text is empty.
std::string_view leerraum_trimmen(std::string_view text) {
  while (std::size_t n = vorne(text)) text.remove_prefix(n);
  while (std::size_t n = hinten(text)) text.remove_suffix(n);
  return text;
}

bool ist_leer(std::string_view text) { return leerraum_trimmen(text).empty(); }

bool ascii_buchstabe(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool ascii_ziffer(char c) { return c >= '0' && c <= '9'; }

std::string ascii_klein(std::string_view text) {
  std::string aus(text);
  for (char& c : aus)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return aus;
}

std::string ascii_gross(std::string_view text) {
  std::string aus(text);
  for (char& c : aus)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return aus;
}

bool gleich_ohne_ascii_gross(std::string_view a, std::string_view b) {
  // Adding 32 maps 'A' (0x41) to 'a' (0x61); bytes from 0x80 up compare unchanged. The size check
  // comes first because this form of std::equal reads as many bytes from `b` as `a` has.
  auto klein = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return klein(x) == klein(y); });
}

}  // namespace ovrel
