#include "platform/http.h"

namespace ovrel {

std::string http_host(const std::string& adresse) {
  std::string rest = adresse;
  if (auto schema = rest.find("://"); schema != std::string::npos) rest = rest.substr(schema + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest.front() == '[') return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find(':'));
}

}  // namespace ovrel
