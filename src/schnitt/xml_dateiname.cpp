#include "schnitt/xml_dateiname.h"

#include <algorithm>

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
  auto kuerzen = [](std::string& teil, std::size_t weg) {
    auf_laenge_kuerzen(teil, teil.size() > weg ? teil.size() - weg : 0);
    teil = std::string(ebenenrand_trimmen(teil, Rand::ende));
  };
  // The longer part gives way until it is as long as the other; then both
  // give way alike, so neither vanishes while the other stays long.
  for (std::string text = ganz(); text.size() > max_namenslaenge && !(p.empty() && n.empty()); text = ganz()) {
    const std::size_t weg = text.size() - max_namenslaenge;
    if (p.size() == n.size()) {
      kuerzen(p, (weg + 1) / 2);
      kuerzen(n, (weg + 1) / 2);
    } else {
      std::string& laenger = p.size() > n.size() ? p : n;
      const std::size_t abstand = laenger.size() - (p.size() > n.size() ? n.size() : p.size());
      kuerzen(laenger, std::min(weg, abstand));
    }
  }
  return ganz();
}

}  // namespace ovrel
