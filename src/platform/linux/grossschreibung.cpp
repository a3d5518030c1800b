#include "platform/grossschreibung.h"

#include <glib.h>

namespace ovrel {

std::string unicode_gross(std::string_view text) {
  gchar* gueltig = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  gchar* gross = g_utf8_strup(gueltig, -1);
  std::string ergebnis(gross);
  g_free(gross);
  g_free(gueltig);
  return ergebnis;
}

}  // namespace ovrel
