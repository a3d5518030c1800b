/*
 * Decodes UTF-8 one character at a time with `utf8_zeichen`, and every check and conversion here
 * builds on it. `utf8_gueltig` and `zeichen_fehler` report an ill-formed sequence, while
 * `zeichenweise` steps over it by its maximal subpart, so that `utf8_ersetzt` and `anzeigen` write
 * one U+FFFD for each bad sequence. The display forms replace characters first and escape the
 * result afterwards.
 */
#include "base/xml_zeichen.h"

#include <fmt/format.h>

#include "base/html_escape.h"

namespace ovrel {

Utf8Zeichen utf8_zeichen(std::string_view s) {
  if (s.empty()) return {};
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  // An ASCII byte is its own code point, with length 1.
  if (c < 0x80) return {1, c};
  std::size_t n;
  char32_t wert, kleinster;
  // C0 and C1 are left out because every character they lead would be overlong; F5 to FF would
  // lead code points above U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, wert = c & 0x1F, kleinster = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, wert = c & 0x0F, kleinster = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, wert = c & 0x07, kleinster = 0x10000;
  } else {
    return {};
  }
  // A character cut off by the end of `s` is ill-formed, and nothing past the end is read.
  if (s.size() < n) return {};
  for (std::size_t i = 1; i < n; ++i) {
    // Each continuation byte must be 10xxxxxx and adds six bits: for E2 82 AC the value goes 0x2,
    // then 0x82, then 0x20AC.
    if ((b(i) & 0xC0) != 0x80) return {};
    wert = (wert << 6) | (b(i) & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 decodes to 0, which is below 0x800), surrogates, and F4 90 80
  // 80, which passes the lead check but decodes to 0x110000.
  if (wert < kleinster || wert > 0x10FFFF || (wert >= 0xD800 && wert <= 0xDFFF)) return {};
  return {n, wert};
}

namespace {

constexpr std::string_view ersatzzeichen = "\xEF\xBF\xBD";

// Length of the ill-formed sequence at the start of `s`: the lead byte and
// the continuation bytes that still fit it (the maximal subpart), so that a
// cut-off character becomes one replacement character, not one per byte.
std::size_t ungueltige_laenge(std::string_view s) {
  auto c = static_cast<unsigned char>(s[0]);
  // A byte that can't lead a character is a sequence of length 1 on its own.
  std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
  std::size_t i = 1;
  for (; i < n && i < s.size(); ++i) {
    auto d = static_cast<unsigned char>(s[i]);
    unsigned char unten = 0x80, oben = 0xBF;
    // These tighter second-byte ranges match what `utf8_zeichen` accepts. E0 80 ends at the lead
    // byte and so gives two one-byte sequences and two U+FFFD, while E2 82 followed by 'A' is one
    // sequence of two bytes.
    if (i == 1 && c == 0xE0) unten = 0xA0;
    if (i == 1 && c == 0xED) oben = 0x9F;
    if (i == 1 && c == 0xF0) unten = 0x90;
    if (i == 1 && c == 0xF4) oben = 0x8F;
    if (d < unten || d > oben) break;
  }
  return i;
}

// Counts the C0 range together with U+FFFE and U+FFFF; 0x7F and the C1 range are not counted.
bool ist_steuerzeichen(char32_t c) { return c < 0x20 || c == 0xFFFE || c == 0xFFFF; }

// Calls `f(bytes, wert)` for each character in turn; an ill-formed sequence
// comes without a value.
template <class F>
void zeichenweise(std::string_view text, F f) {
  while (!text.empty()) {
    Utf8Zeichen z = utf8_zeichen(text);
    // `ungueltige_laenge` is always at least 1, so the loop always advances.
    std::size_t n = z.laenge == 0 ? ungueltige_laenge(text) : z.laenge;
    f(text.substr(0, n), z.laenge == 0 ? std::nullopt : std::optional<char32_t>(z.wert));
    text.remove_prefix(n);
  }
}

}  // namespace

bool utf8_gueltig(std::string_view bytes) {
  while (!bytes.empty()) {
    Utf8Zeichen z = utf8_zeichen(bytes);
    if (z.laenge == 0) return false;
    bytes.remove_prefix(z.laenge);
  }
  return true;
}

std::string utf8_ersetzt(std::string_view bytes) {
  std::string aus;
  aus.reserve(bytes.size());
  zeichenweise(bytes, [&](std::string_view z, std::optional<char32_t> wert) {
    aus += wert ? z : ersatzzeichen;
  });
  return aus;
}

namespace {

std::optional<std::string_view> zeichen_fehler(std::string_view text, bool leerraum_erlaubt) {
  bool steuerzeichen = false;
  while (!text.empty()) {
    Utf8Zeichen z = utf8_zeichen(text);
    // Returns at once, while a control character only sets a flag, so an ill-formed sequence
    // anywhere in the text wins over a control character found earlier.
    if (z.laenge == 0) return "isn't valid UTF-8 text";
    bool leerraum = z.wert == '\t' || z.wert == '\n' || z.wert == '\r';
    steuerzeichen = steuerzeichen || (ist_steuerzeichen(z.wert) && !(leerraum_erlaubt && leerraum));
    text.remove_prefix(z.laenge);
  }
  if (steuerzeichen) return "holds a control character";
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> xml_zeichen_fehler(std::string_view text) { return zeichen_fehler(text, false); }

std::optional<std::string_view> xml_name_fehler(std::string_view text) { return zeichen_fehler(text, true); }

// The character references are added after `html_escape` has run, so their '&' stays as written.
std::string xml_name_escape(std::string_view text) {
  std::string aus;
  for (char c : html_escape(text)) {
    switch (c) {
      case '\t': aus += "&#9;"; break;
      case '\n': aus += "&#10;"; break;
      case '\r': aus += "&#13;"; break;
      default: aus += c;
    }
  }
  return aus;
}

namespace {

// Ill-formed bytes as U+FFFD, control characters as "\xNN", and, where XML
// is to carry the text, U+FFFE and U+FFFF as U+FFFD.
std::string anzeigen(std::string_view text, bool fuer_xml) {
  std::string aus;
  aus.reserve(text.size());
  zeichenweise(text, [&](std::string_view z, std::optional<char32_t> wert) {
    // A tab becomes \x09 and ESC becomes \x1B, so the text stays on one line.
    if (!wert || (fuer_xml && (*wert == 0xFFFE || *wert == 0xFFFF)))
      aus += ersatzzeichen;
    else if (*wert < 0x20)
      aus += fmt::format("\\x{:02X}", static_cast<unsigned>(*wert));
    else
      aus += z;
  });
  return aus;
}

}  // namespace

// Replacement runs before escaping, so nothing the escaping writes is changed afterwards.
std::string xml_anzeigetext(std::string_view text) { return html_escape(anzeigen(text, true)); }

std::string html_anzeigetext(std::string_view text) { return html_escape_kurz(anzeigen(text, false)); }

std::string zeichen_anzeigen(std::string_view text) { return anzeigen(text, false); }

// Expects a code point no greater than U+10FFFF. For example, 0xE9 takes the two-byte branch and
// becomes C3 A9.
void utf8_anhaengen(std::string& aus, char32_t c) {
  if (c < 0x80) {
    aus += static_cast<char>(c);
  } else if (c < 0x800) {
    aus += static_cast<char>(0xC0 | (c >> 6));
    aus += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    aus += static_cast<char>(0xE0 | (c >> 12));
    aus += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    aus += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    aus += static_cast<char>(0xF0 | (c >> 18));
    aus += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    aus += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    aus += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace ovrel
