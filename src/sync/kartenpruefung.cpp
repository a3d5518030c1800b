#include "sync/kartenpruefung.h"

namespace ovrel {

nlohmann::json kartenpruefung_json(const Kartenpruefung& k) {
  auto optional = [](const std::optional<std::string>& t) {
    return t ? nlohmann::json(*t) : nlohmann::json(nullptr);
  };
  return {{"abweichend", k.abweichend}, {"dateien", k.dateien},        {"fehlend", k.fehlend},
          {"fehler", optional(k.fehler)}, {"hinweis", optional(k.hinweis)}, {"neu", k.neu},
          {"ok", k.ok},                 {"ordner", k.ordner}};
}

}  // namespace ovrel
