#include "karte/kachel.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace ovrel {

bool zustand_endgueltig(std::string_view zustand) {
  auto z = zustand_aus_text(zustand);
  return !z || zustand_endgueltig(*z);
}

nlohmann::json kachel(const nlohmann::json& karte, std::chrono::system_clock::time_point zeit) {
  nlohmann::json k = nlohmann::json::object();
  k["fortschritt"] = karte.value("progress", nlohmann::json());
  k["id"] = karte.value("id", "");
  k["kameramann"] = karte.value("operator", "");
  k["karte"] = karte.value("card_no", 0u);
  k["meldung"] = karte.value("message", "");
  k["volume"] = karte.value("volume", "");
  k["zeit"] = fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", std::chrono::floor<std::chrono::seconds>(zeit));
  k["zustand"] = karte.value("state", "");
  return k;
}

}  // namespace ovrel
