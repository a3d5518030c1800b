/*
 * Builds and sends the card event, whose volume field comes from a process-wide drive-name
 * resolver. The resolver is a function-local static guarded by one mutex: setting replaces it
 * under the lock, reading copies it under the lock and calls the copy outside it.
 */
#include "app/karte_melden.h"

#include <cmath>
#include <filesystem>
#include <mutex>

#include "offload/kartenlauf.h"

namespace ovrel {
namespace {

std::mutex namen_mutex;
// A function-local static, so it exists from its first use.
LaufwerkNamen& namen_aufloeser() {
  static LaufwerkNamen aufloeser;
  return aufloeser;
}

std::string letzte_komponente(const std::string& pfad) {
  auto name = eigener_name(pfad);
  // When eigener_name gives an empty name, the whole path is shown instead.
  return name.empty() ? pfad : name.string();
}

}  // namespace

void laufwerk_namen_setzen(LaufwerkNamen namen) {
  std::lock_guard lock(namen_mutex);
  namen_aufloeser() = std::move(namen);
}

std::string laufwerk_anzeige(const std::string& pfad) {
  LaufwerkNamen aufloeser;
  {
    std::lock_guard lock(namen_mutex);
    // Only the copy happens under the lock; the call comes after, so a slow resolver doesn't hold
    // up setting a new one, and a resolver that calls laufwerk_namen_setzen doesn't deadlock on
    // the non-recursive mutex.
    aufloeser = namen_aufloeser();
  }
  // An empty function, never set or reset, shows the last component.
  return aufloeser ? aufloeser(pfad) : letzte_komponente(pfad);
}

nlohmann::json karten_daten(const std::string& id, const std::string& quelle,
                            const std::string& operator_name, std::uint32_t card_no,
                            std::string_view zustand, std::string_view meldung, double fortschritt) {
  // nlohmann::json keeps object keys sorted, which gives the alphabetical order.
  nlohmann::json daten = nlohmann::json::object();
  daten["card_no"] = card_no;
  daten["id"] = id;
  daten["message"] = meldung;
  daten["operator"] = operator_name;
  // A progress of NaN or infinity gives "progress": null.
  daten["progress"] = std::isfinite(fortschritt) ? nlohmann::json(fortschritt) : nlohmann::json();
  daten["state"] = zustand;
  daten["volume"] = laufwerk_anzeige(quelle);
  return daten;
}

void karte_melden(Ereignisse& app, const std::string& id, const std::string& quelle,
                  const std::string& operator_name, std::uint32_t card_no, std::string_view zustand,
                  std::string_view meldung, double fortschritt) {
  app.senden("card", karten_daten(id, quelle, operator_name, card_no, zustand, meldung, fortschritt));
}

}  // namespace ovrel
