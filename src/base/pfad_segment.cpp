/*
 * Percent-encodes a path segment byte by byte and keeps only the unreserved ASCII characters.
 */
#include "base/pfad_segment.h"

namespace ovrel {

void pfad_segment_anhaengen(std::string& aus, std::string_view segment) {
  constexpr char hex[] = "0123456789ABCDEF";
  for (unsigned char c : segment) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      aus += static_cast<char>(c);
    } else {
      aus += '%';
      // The high and then the low nibble go out as upper-case hex: a space (0x20) becomes %20, and
      // the byte 0xC3 becomes %C3.
      aus += hex[c >> 4];
      aus += hex[c & 15];
    }
  }
}

std::string pfad_segment(std::string_view segment) {
  std::string aus;
  pfad_segment_anhaengen(aus, segment);
  return aus;
}

}  // namespace ovrel
