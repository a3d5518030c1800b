#include "detect/platten.h"

#include "detect/laufwerke.h"

namespace ovrel {

std::vector<Platte> platten(const Laufwerke& lw, Dateisystem& fs, Kartenbefunde& befunde) {
  std::vector<Platte> aus;
  const std::vector<std::filesystem::path> wurzeln = laufwerke_auflisten(lw);
  befunde.nur_behalten(wurzeln);
  for (const auto& wurzel : wurzeln) {
    if (befunde.ist_karte(wurzel, lw, fs)) continue;
    aus.push_back({wurzel.string(), laufwerk_name(wurzel, lw), lw.freie_bytes(wurzel)});
  }
  return aus;
}

nlohmann::ordered_json platte_json(const Platte& p) {
  nlohmann::ordered_json j;
  j["frei"] = p.frei ? nlohmann::ordered_json(*p.frei) : nlohmann::ordered_json(nullptr);
  j["name"] = p.name;
  j["pfad"] = p.pfad;
  return j;
}

nlohmann::ordered_json platten_json(const std::vector<Platte>& liste) {
  auto j = nlohmann::ordered_json::array();
  for (const auto& p : liste) j.push_back(platte_json(p));
  return j;
}

}  // namespace ovrel
