/*
 * Lists the connected drives that are not cards, classifying each through the shared Kartenbefunde
 * cache, and renders the list as JSON.
 */
#include "detect/platten.h"

#include "detect/laufwerke.h"

namespace ovrel {

std::vector<Platte> platten(const Laufwerke& lw, Dateisystem& fs, Kartenbefunde& befunde) {
  std::vector<Platte> aus;
  const std::vector<std::filesystem::path> wurzeln = laufwerke_auflisten(lw);
  // Pruning first keeps the cache limited to the drives listed in this call.
  befunde.nur_behalten(wurzeln);
  for (const auto& wurzel : wurzeln) {
    const std::optional<VolumeInfo> info = lw.volume_info(wurzel);
    // The serial number is passed only when volume_info read one; the mount number lets a kept
    // card answer skip reading the root.
    if (befunde.ist_karte(wurzel, info && info->seriennummer ? *info->seriennummer : std::optional<std::uint32_t>(), fs,
                          lw.mount_nummer(wurzel)))
      continue;
    aus.push_back({wurzel.string(), laufwerk_name(wurzel, info), lw.freie_bytes(wurzel)});
  }
  return aus;
}

nlohmann::ordered_json platte_json(const Platte& p) {
  nlohmann::ordered_json j;
  // Unknown free space becomes JSON null rather than a missing key.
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
