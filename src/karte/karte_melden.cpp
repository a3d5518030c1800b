#include "karte/karte_melden.h"

#include <cmath>

#include "detect/laufwerke.h"

namespace ovrel {
nlohmann::json karten_daten(const std::string& id, const std::string& quelle,
                            const std::string& operator_name, std::uint32_t card_no,
                            std::string_view zustand, std::string_view meldung, double fortschritt,
                            const Laufwerke& lw) {
  // nlohmann::json keeps object keys sorted, which gives the alphabetical order.
  nlohmann::json daten = nlohmann::json::object();
  daten["card_no"] = card_no;
  daten["id"] = id;
  daten["message"] = meldung;
  daten["operator"] = operator_name;
  daten["progress"] = std::isfinite(fortschritt) ? nlohmann::json(fortschritt) : nlohmann::json();
  daten["state"] = zustand;
  daten["volume"] = laufwerk_name(quelle, lw);
  return daten;
}

void karte_melden(Ereignisse& app, const std::string& id, const std::string& quelle,
                  const std::string& operator_name, std::uint32_t card_no, std::string_view zustand,
                  std::string_view meldung, double fortschritt) {
  app.senden("card", karten_daten(id, quelle, operator_name, card_no, zustand, meldung, fortschritt));
}

}  // namespace ovrel
