/*
 * One linear scan that counts open brackets outside strings and returns at the first level above
 * the limit, so a deep text stops early.
 */
#include "base/json_tiefe.h"

namespace ovrel {

bool json_zu_tief(std::string_view text, std::size_t grenze) {
  std::size_t tiefe = 0;
  bool im_text = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (im_text) {
      // The escaped character is skipped, so \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') im_text = false;
      continue;
    }
    if (c == '"') im_text = true;
    else if (c == '[' || c == '{') {
      if (++tiefe > grenze) return true;
    } else if ((c == ']' || c == '}') && tiefe > 0) {
      --tiefe;
    }
  }
  return false;
}

}  // namespace ovrel
