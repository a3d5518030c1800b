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
  std::string aus;
  aus.reserve(text.size());
  while (!text.empty()) {
    const Utf8Zeichen z = utf8_zeichen(text);
    if (z.laenge == 0) {
      aus += text.front();
      text.remove_prefix(1);
      continue;
    }
    // Their tables hold one UTF-16 unit each: what lies beyond is compared as
    // it is. Nor do they fold a letter to an ASCII one ("ı", "ſ").
    const gunichar gross = z.wert <= 0xFFFF ? g_unichar_toupper(z.wert) : z.wert;
    if (gross <= 0xFFFF && gross != z.wert && !(z.wert >= 0x80 && gross < 0x80)) {
      char puffer[6];
      aus.append(puffer, static_cast<std::size_t>(g_unichar_to_utf8(gross, puffer)));
    } else {
      aus.append(text.substr(0, z.laenge));
    }
    text.remove_prefix(z.laenge);
  }
  return aus;
}

}  // namespace ovrel
