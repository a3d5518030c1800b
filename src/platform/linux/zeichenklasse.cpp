/*
 * Tells whether a code point counts as a letter or number by GLib's general category; spacing
 * combining marks count too, other marks and punctuation don't.
 */
#include "platform/zeichenklasse.h"

#include <glib.h>

namespace ovrel {

bool unicode_buchstabe_oder_zahl(char32_t c) {
  switch (g_unichar_type(static_cast<gunichar>(c))) {
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace ovrel
