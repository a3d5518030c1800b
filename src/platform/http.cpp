/*
 * Text helpers for the HTTP layer that work on the given string alone and never touch the network.
 */
#include "platform/http.h"

namespace ovrel {

bool hat_steuerzeichen(std::string_view wert) {
  for (unsigned char c : wert)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

std::string grenze_text(std::uint64_t bytes) {
  // Example: 3145728 gives "3 MiB", while 1536 gives "1536 bytes".
  if (bytes >= (1ull << 20) && bytes % (1ull << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1ull << 10) && bytes % (1ull << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string http_host(const std::string& adresse) {
  std::string rest = adresse;
  if (auto schema = rest.find("://"); schema != std::string::npos) rest = rest.substr(schema + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest.front() == '[') return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find(':'));
}

}  // namespace ovrel
