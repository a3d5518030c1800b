// Checks and conversions of the texts that go into ASC MHL files: UTF-8
// validity and the characters XML can carry. Pure functions, thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovrel {

// The well-formed character at the start of `s`: its length in bytes and its
// code point; length 0 when `s` is empty or doesn't start with one.
struct Utf8Zeichen {
  std::size_t laenge = 0;
  char32_t wert = 0;
};
Utf8Zeichen utf8_zeichen(std::string_view s);

// `text` with each well-formed character `bild` maps to another written as
// that one; characters it keeps and bytes that aren't UTF-8 stay as they are.
template <class Bild>
std::string zeichenweise_abbilden(std::string_view text, Bild bild);

// `c` as UTF-8, appended to `aus`.
void utf8_anhaengen(std::string& aus, char32_t c);

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool utf8_gueltig(std::string_view bytes);

// The bytes as UTF-8 text, each ill-formed sequence (a byte that can't start
// a character, or a character cut off) replaced by one U+FFFD.
std::string utf8_ersetzt(std::string_view bytes);

// Nothing when `text` can be written as XML character data and read back
// unchanged; else why not: "isn't valid UTF-8 text" or "holds a control
// character" (U+0000 to U+001F, U+FFFE, U+FFFF).
std::optional<std::string_view> xml_zeichen_fehler(std::string_view text);

// `xml_zeichen_fehler` for a file name: TAB, LF and CR are allowed, since
// XML carries them as character references (see `xml_name_escape`).
std::optional<std::string_view> xml_name_fehler(std::string_view text);

// `text` escaped for XML character data, with TAB, LF and CR written as
// character references so that no parser folds or trims them.
std::string xml_name_escape(std::string_view text);

// `text` as XML character data that always stays well-formed: escaped like
// `html_escape`, with control characters (TAB, LF and CR too) shown as
// "\xNN", as `zeichen_anzeigen` and `html_anzeigetext` show them, and every
// ill-formed byte sequence and U+FFFE and U+FFFF as U+FFFD. For display
// names, never for what must point at a file.
std::string xml_anzeigetext(std::string_view text);

// A name for an HTML page, shown as `xml_anzeigetext` shows it (control
// characters as "\xNN", ill-formed bytes as U+FFFD) and escaped like
// `html_escape_kurz`.
std::string html_anzeigetext(std::string_view text);

// The text for an error line: ill-formed bytes as U+FFFD and control
// characters as "\xNN", so the line stays one readable line.
std::string zeichen_anzeigen(std::string_view text);

template <class Bild>
std::string zeichenweise_abbilden(std::string_view text, Bild bild) {
  std::string aus;
  aus.reserve(text.size());
  while (!text.empty()) {
    const Utf8Zeichen z = utf8_zeichen(text);
    if (z.laenge == 0) {
      aus += text.front();
      text.remove_prefix(1);
      continue;
    }
    const char32_t neu = bild(z.wert);
    if (neu != z.wert) utf8_anhaengen(aus, neu);
    else aus.append(text.substr(0, z.laenge));
    text.remove_prefix(z.laenge);
  }
  return aus;
}

}  // namespace ovrel
