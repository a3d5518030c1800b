#include "sync/kartenpruefung.h"

#include "base/xml_zeichen.h"

namespace ovrel {

// Every name as the page shows it, also in the card's notes: control
// characters as "\xNN", ill-formed bytes as U+FFFD.
nlohmann::json kartenpruefung_json(const Kartenpruefung& k) {
  auto optional = [](const std::optional<std::string>& t) {
    return t ? nlohmann::json(zeichen_anzeigen(*t)) : nlohmann::json(nullptr);
  };
  auto liste = [](const std::vector<std::string>& pfade) {
    nlohmann::json aus = nlohmann::json::array();
    for (const std::string& p : pfade) aus.push_back(zeichen_anzeigen(p));
    return aus;
  };
  return {{"abweichend", liste(k.abweichend)}, {"dateien", k.dateien},        {"fehlend", liste(k.fehlend)},
          {"fehler", optional(k.fehler)}, {"hinweis", optional(k.hinweis)},
          {"laufwerk", k.laufwerk.empty() ? nlohmann::json(nullptr) : nlohmann::json(zeichen_anzeigen(k.laufwerk))},
          {"neu", liste(k.neu)},
          {"ok", k.ok},                 {"ordner", zeichen_anzeigen(k.ordner)}, {"unlesbar", liste(k.unlesbar)}};
}

}  // namespace ovrel
