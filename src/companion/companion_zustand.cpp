#include "companion/companion_zustand.h"

#include <algorithm>
#include <vector>

#include "log/jetzt_text.h"

namespace ovrel {
namespace {

constexpr std::size_t hoechstens_kacheln = 40;

const nlohmann::json& member_oder_null(const nlohmann::json& objekt, const char* name) {
  static const nlohmann::json null;
  if (!objekt.is_object()) return null;
  auto it = objekt.find(name);
  return it == objekt.end() ? null : *it;
}

}  // namespace

void kachel_einordnen(KachelMap& kacheln, nlohmann::json kachel) {
  const nlohmann::json& id_wert = member_oder_null(kachel, "id");
  std::string id = id_wert.is_string() ? id_wert.get<std::string>() : std::string();
  if (!id.starts_with("vol:")) {
    const nlohmann::json& volume = member_oder_null(kachel, "volume");
    std::erase_if(kacheln, [&](const auto& eintrag) {
      return eintrag.first.starts_with("vol:") && member_oder_null(eintrag.second, "volume") == volume;
    });
  }
  kacheln[id] = std::move(kachel);
}

nlohmann::json kacheln_fuer_push(const KachelMap& kacheln) {
  std::vector<const nlohmann::json*> reihe;
  for (const auto& [id, kachel] : kacheln) reihe.push_back(&kachel);
  auto zeit = [](const nlohmann::json* k) -> const std::string* {
    const nlohmann::json& z = member_oder_null(*k, "zeit");
    return z.is_string() ? z.get_ptr<const std::string*>() : nullptr;
  };
  std::ranges::stable_sort(reihe, [&](const nlohmann::json* a, const nlohmann::json* b) {
    const std::string* za = zeit(a);
    const std::string* zb = zeit(b);
    if (za && zb) return *za > *zb;
    return za && !zb;
  });
  if (reihe.size() > hoechstens_kacheln) reihe.resize(hoechstens_kacheln);
  nlohmann::json feld = nlohmann::json::array();
  for (const nlohmann::json* k : reihe) feld.push_back(*k);
  return feld;
}

nlohmann::json companion_zustand(ZustandsWerte werte) {
  nlohmann::json z = nlohmann::json::object();
  z["abgleich"] = std::move(werte.abgleich);
  z["aktualisiert"] = utc_text(werte.jetzt);
  z["id"] = std::move(werte.mac_id);
  z["kacheln"] = std::move(werte.kacheln);
  z["name"] = std::move(werte.name);
  z["online"] = werte.online;
  z["produktion"] = std::move(werte.produktion);
  return z;
}

}  // namespace ovrel
