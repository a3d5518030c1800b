#include "detect/kamera_texte.h"

#include <array>

namespace ovrel {
namespace {

// Decodes the UTF-8 character at `i` (its length in `laenge`); invalid bytes decode as themselves.
char32_t zeichen(std::string_view t, std::size_t i, std::size_t& laenge) {
  auto b = static_cast<unsigned char>(t[i]);
  laenge = 1;
  if (b < 0x80) return b;
  std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (n == 1 || i + n > t.size()) return 0xFFFD;
  char32_t c = b & (0x3F >> (n - 1));
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
  laenge = n;
  return c;
}

bool ist_weissraum(char32_t c) {
  static constexpr std::array<char32_t, 25> leer = {
      0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
      0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t l : leer)
    if (c == l) return true;
  return false;
}

std::optional<std::string> nicht_leer(std::string_view text) {
  text = weissraum_trimmen(text);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

bool ascii_buchstabe(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string_view weissraum_trimmen(std::string_view text) {
  std::size_t anfang = 0;
  while (anfang < text.size()) {
    std::size_t l;
    if (!ist_weissraum(zeichen(text, anfang, l))) break;
    anfang += l;
  }
  std::size_t ende = text.size();
  while (ende > anfang) {
    std::size_t start = ende - 1;
    while (start > anfang && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t l;
    if (!ist_weissraum(zeichen(text, start, l)) || start + l != ende) break;
    ende = start;
  }
  return text.substr(anfang, ende - anfang);
}

std::optional<std::string> json_text(const nlohmann::json& wert) {
  std::optional<std::string> text;
  if (wert.is_string()) text = nicht_leer(wert.get_ref<const std::string&>());
  else if (wert.is_number()) text = wert.dump();
  if (text && text->find_first_not_of('0') == std::string::npos) return std::nullopt;
  return text;
}

std::optional<std::string> ixml_wert(std::string_view ixml, std::string_view tag) {
  std::string oeffnen = "<" + std::string(tag) + ">";
  auto anfang = ixml.find(oeffnen);
  if (anfang == std::string_view::npos) return std::nullopt;
  anfang += oeffnen.size();
  auto ende = ixml.find("</", anfang);
  if (ende == std::string_view::npos) return std::nullopt;
  return nicht_leer(ixml.substr(anfang, ende - anfang));
}

std::optional<std::string> sidecar_attribut(std::string_view xml, std::string_view name) {
  std::string muster = std::string(name) + "=\"";
  auto anfang = xml.find(muster);
  if (anfang == std::string_view::npos) return std::nullopt;
  anfang += muster.size();
  auto ende = xml.find('"', anfang);
  if (ende == std::string_view::npos) return std::nullopt;
  return nicht_leer(xml.substr(anfang, ende - anfang));
}

std::string clipname_praefix(const std::optional<std::filesystem::path>& pfad) {
  if (!pfad) return {};
  std::string name = pfad->filename().string();
  std::size_t n = 0;
  while (n < name.size() && (ascii_buchstabe(name[n]) || name[n] == ' ' || name[n] == '_')) ++n;
  return std::string(weissraum_trimmen(std::string_view(name).substr(0, n)));
}

}  // namespace ovrel
