#include "schnitt/xml_dateiname.h"

#include <fmt/format.h>

#include "ordner/dateiname.h"
#include "ordner/text.h"
#include "schnitt/xml_ablegen.h"

namespace ovrel {

std::string xml_dateiname(std::string_view production, std::string_view name, std::string_view zusatz) {
  std::string p = xml_namensteil(production);
  std::string n = xml_namensteil(name);
  const std::string z = zeichen_ersetzen(zusatz);
  auto ganz = [&] { return fmt::format("{} \u2013 {}{}.xml", p, n, z); };
  for (std::string text = ganz(); text.size() > max_namenslaenge && !(p.empty() && n.empty()); text = ganz()) {
    std::string& laenger = p.size() >= n.size() ? p : n;
    const std::size_t weg = text.size() - max_namenslaenge;
    auf_laenge_kuerzen(laenger, laenger.size() > weg ? laenger.size() - weg : 0);
    laenger = std::string(ebenenrand_trimmen(laenger, Rand::ende));
  }
  return ganz();
}

}  // namespace ovrel
