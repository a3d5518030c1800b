/*
 * The machine's host name, or none when it can't be read or is empty.
 */
#include "platform/rechnername.h"

#include <unistd.h>

#include <cstring>

namespace ovrel {

std::optional<std::string> rechnername() {
  char name[256] = {};
  // One byte is held back, so the text ends in a zero even when the name is cut.
  if (gethostname(name, sizeof name - 1) != 0) return std::nullopt;
  std::string text(name, strnlen(name, sizeof name));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace ovrel
