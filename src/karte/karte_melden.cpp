/*
 * Builds a card's head and tile ids and sends `card` events. karte_melden builds its payload
 * through karten_daten and sends it unguarded, so any exception from `senden` reaches the caller.
 */
#include "karte/karte_melden.h"

#include <cmath>

#include <fmt/format.h>

#include "detect/laufwerke.h"

namespace ovrel {

Kartenkopf kartenkopf(const std::string& id, const std::string& quelle, const std::string& operator_name,
                      std::uint32_t card_no, const Laufwerke& lw) {
  // The drive's display name is resolved once, here. The fingerprint stays empty.
  return {id, laufwerk_name(quelle, lw), operator_name, card_no};
}

std::string karten_kachel_id(std::string_view fingerprint, std::uint64_t nummer) {
  // Fingerprint "ab12" with number 3 gives "ab12-3".
  return fmt::format("{}-{}", fingerprint, nummer);
}

// No separator: the start time follows the fingerprint directly.
std::string verlauf_kachel_id(const Entry& e) { return "log:" + e.fingerprint + e.started; }

nlohmann::json karten_daten(const Kartenkopf& kopf, Kachelzustand zustand, std::string_view meldung,
                            double fortschritt, std::string_view grund, std::string_view ordner) {
  // nlohmann::json keeps object keys sorted, which gives the alphabetical order.
  nlohmann::json daten = nlohmann::json::object();
  daten["card_no"] = kopf.card_no;
  if (!kopf.fingerprint.empty()) daten["fingerprint"] = kopf.fingerprint;
  if (!ordner.empty()) daten["folder"] = ordner;
  daten["id"] = kopf.id;
  daten["message"] = meldung;
  daten["operator"] = kopf.operator_name;
  // NaN or infinity becomes null, since JSON has no such numbers.
  daten["progress"] = std::isfinite(fortschritt) ? nlohmann::json(fortschritt) : nlohmann::json();
  if (!grund.empty()) daten["reason"] = grund;
  daten["state"] = zustand_text(zustand);
  daten["volume"] = kopf.volume;
  return daten;
}

void karte_melden(Ereignisse& app, const Kartenkopf& kopf, Kachelzustand zustand, std::string_view meldung,
                  double fortschritt, std::string_view grund, std::string_view ordner) {
  // Sent under the event name "card".
  app.senden("card", karten_daten(kopf, zustand, meldung, fortschritt, grund, ordner));
}

}  // namespace ovrel
