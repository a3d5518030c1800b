#include "platform/grossschreibung.h"

#include <glib.h>

#include "base/xml_zeichen.h"

namespace ovrel {

std::string unicode_gross(std::string_view text) {
  gchar* gueltig = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  gchar* gross = g_utf8_strup(gueltig, -1);
  std::string ergebnis(gross);
  g_free(gross);
  g_free(gueltig);
  return ergebnis;
}

std::string zeichenweise_gross(std::string_view text) {
  return zeichenweise_abbilden(text, [](char32_t c) -> char32_t {
    // Their tables hold one UTF-16 unit each: what lies beyond is compared as
    // it is. Nor do they fold a letter to an ASCII one ("ı", "ſ").
    const gunichar gross = c <= 0xFFFF ? g_unichar_toupper(c) : c;
    return gross <= 0xFFFF && !(c >= 0x80 && gross < 0x80) ? static_cast<char32_t>(gross) : c;
  });
}

}  // namespace ovrel
