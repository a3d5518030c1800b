/*
 * Keeps the map of the newest tile for each id and builds the pushed state from it.
 * kachel_einordnen puts a card's tile in place. Along the way it drops "vol:" tiles of the same
 * volume and history tiles that the card replaces by fingerprint. verlauf_einsetzen swaps the
 * whole history and then applies the same replacement for cards still under way. kacheln_fuer_push
 * and neueste_kacheln share nach_zeit_ordnen for the newest-first order and the cap of 40.
 * companion_zustand puts the pieces into the state object.
 */
#include "companion/companion_zustand.h"

#include <algorithm>
#include <vector>

#include "log/jetzt_text.h"

namespace ovrel {
namespace {

constexpr std::size_t hoechstens_kacheln = 40;

// A missing member or a non-object gives a reference to one static null, which stays valid after
// the call.
const nlohmann::json& member_oder_null(const nlohmann::json& objekt, const char* name) {
  static const nlohmann::json null;
  if (!objekt.is_object()) return null;
  auto it = objekt.find(name);
  return it == objekt.end() ? null : *it;
}

std::string text_von(const nlohmann::json& objekt, const char* name) {
  const nlohmann::json& wert = member_oder_null(objekt, name);
  return wert.is_string() ? wert.get<std::string>() : std::string();
}

bool verlauf_id(std::string_view id) { return id.starts_with("log:"); }

// The history tiles a card's tile takes the place of, as the window has it.
// `befund`: the tile comes with a drive check's finding.
void verlauf_ersetzen(KachelMap& kacheln, const std::string& id, const nlohmann::json& kachel, bool befund) {
  const std::string fingerprint = text_von(kachel, "_fingerprint");
  // Without a fingerprint, no history tile is replaced.
  if (fingerprint.empty()) return;
  std::erase_if(kacheln, [&](const auto& eintrag) {
    const auto& [schluessel, alt] = eintrag;
    // The tile's own id, tiles that are not history, and history of another fingerprint always
    // stay.
    if (schluessel == id || !verlauf_id(schluessel) || text_von(alt, "_fingerprint") != fingerprint) return false;
    // For a finding, history with an equal kameramann and karte goes whatever its state; two
    // missing members count as equal.
    const bool derselbe = befund && member_oder_null(alt, "kameramann") == member_oder_null(kachel, "kameramann") &&
                          member_oder_null(alt, "karte") == member_oder_null(kachel, "karte");
    if (derselbe) return true;
    // Otherwise only failed history that did not come from a check goes. For example, "error" with
    // _grund "read" is removed, while "error" with _grund "check" and any "done" tile stay.
    return text_von(alt, "_grund") != "check" && text_von(alt, "zustand") == "error";
  });
}

}  // namespace

void kachel_einordnen(KachelMap& kacheln, nlohmann::json kachel) {
  const nlohmann::json& id_wert = member_oder_null(kachel, "id");
  std::string id = id_wert.is_string() ? id_wert.get<std::string>() : std::string();
  // A tile without a text "volume" compares as null, so it removes every "vol:" tile that also
  // lacks one.
  if (!id.starts_with("vol:")) {
    const nlohmann::json& volume = member_oder_null(kachel, "volume");
    std::erase_if(kacheln, [&](const auto& eintrag) {
      return eintrag.first.starts_with("vol:") && member_oder_null(eintrag.second, "volume") == volume;
    });
  }
  const bool befund = text_von(kachel, "_grund") == "check";
  // Later updates of a known id leave history alone; only a first arrival or a finding replaces
  // it.
  if (!kacheln.contains(id) || befund) verlauf_ersetzen(kacheln, id, kachel, befund);
  kacheln[id] = std::move(kachel);
}

void verlauf_einsetzen(KachelMap& kacheln, std::vector<nlohmann::json> verlauf,
                       const std::vector<std::string>& endzustaende) {
  // All history goes, along with any tile whose state is listed. A tile without a text "zustand"
  // counts as "" and is removed only when "" is listed.
  std::erase_if(kacheln, [&](const auto& eintrag) {
    if (verlauf_id(eintrag.first)) return true;
    const std::string zustand = text_von(eintrag.second, "zustand");
    return std::ranges::find(endzustaende, zustand) != endzustaende.end();
  });
  // Put in as they are: a history tile names the device a card was read
  // from, which says nothing of a card in a drive of that name now.
  for (nlohmann::json& k : verlauf) {
    std::string id = text_von(k, "id");
    // A history tile without a text id goes under "". Among tiles with the same id, the last one
    // wins.
    kacheln[std::move(id)] = std::move(k);
  }
  // A card under way keeps its place, as it does in the window.
  std::vector<std::pair<std::string, nlohmann::json>> laufend;
  // The tiles are copied first because verlauf_ersetzen erases from the map, which would break a
  // loop running over it. befund is false, so only failed history is replaced here.
  for (const auto& [id, k] : kacheln)
    if (!verlauf_id(id)) laufend.emplace_back(id, k);
  for (auto& [id, k] : laufend) verlauf_ersetzen(kacheln, id, k, false);
}

namespace {

// Newest first by "zeit", those without a text "zeit" after; stable.
void nach_zeit_ordnen(std::vector<const nlohmann::json*>& reihe) {
  auto zeit = [](const nlohmann::json* k) -> const std::string* {
    const nlohmann::json& z = member_oder_null(*k, "zeit");
    // The pointer points into the tile's own string and stays valid while the tile does.
    return z.is_string() ? z.get_ptr<const std::string*>() : nullptr;
  };
  std::ranges::stable_sort(reihe, [&](const nlohmann::json* a, const nlohmann::json* b) {
    const std::string* za = zeit(a);
    const std::string* zb = zeit(b);
    if (za && zb) return *za > *zb;
    // Text times sort in descending string order. Tiles without a time sort after all timed ones,
    // and two without a time compare equal, so they keep their order.
    return za && !zb;
  });
  // Trimming comes after the sort, so the 40 kept are the newest.
  if (reihe.size() > hoechstens_kacheln) reihe.resize(hoechstens_kacheln);
}

}  // namespace

nlohmann::json kacheln_fuer_push(const KachelMap& kacheln) {
  std::vector<const nlohmann::json*> reihe;
  // The map gives id order, and the stable sort keeps it for ties.
  for (const auto& [id, kachel] : kacheln) reihe.push_back(&kachel);
  nach_zeit_ordnen(reihe);
  nlohmann::json feld = nlohmann::json::array();
  for (const nlohmann::json* k : reihe) {
    nlohmann::json& kachel = feld.emplace_back(*k);
    if (!kachel.is_object()) continue;
    // erase returns the next position, so every member whose key begins with "_" is removed
    // without skipping one.
    for (auto it = kachel.begin(); it != kachel.end();) it = it.key().starts_with('_') ? kachel.erase(it) : std::next(it);
  }
  return feld;
}

std::vector<nlohmann::json> neueste_kacheln(std::vector<nlohmann::json> kacheln) {
  // In id order first, as the tile map holds them.
  std::ranges::stable_sort(kacheln, [](const nlohmann::json& a, const nlohmann::json& b) {
    // Tiles without a text id sort as "" and so come first among ties.
    return text_von(a, "id") < text_von(b, "id");
  });
  std::vector<const nlohmann::json*> reihe;
  for (const nlohmann::json& k : kacheln) reihe.push_back(&k);
  nach_zeit_ordnen(reihe);
  std::vector<nlohmann::json> aus;
  aus.reserve(reihe.size());
  for (const nlohmann::json* k : reihe) aus.push_back(*k);
  return aus;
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
