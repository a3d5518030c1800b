/*
 * Implements the phone-pairing commands and registers them in the command table. Pairing loads the
 * pairing record from the data folder, or creates and saves a new one, and registers it with the
 * relay. It then turns the companion setting on, restarts the link and returns the relay's active
 * and devices members with the pairing link and its QR image. Unpairing resets at the relay when a
 * record can be read, then deletes the file and stops the link. Status only reads the file and
 * asks whether the channel is busy. Pairing and unpairing wait on the relay, so they are
 * registered as asynchronous commands.
 */
#include "app/befehle/companion.h"

#include "app/befehle/bereiche.h"
#include "app/dienst_adressen.h"
#include "app/dienste/companion_anbindung.h"
#include "companion/companion_kanal.h"
#include "companion/koppeln.h"
#include "companion/kopplung.h"
#include "companion/qr_svg.h"
#include "platform/dateien.h"
#include "platform/geraetename.h"

namespace ovrel {
namespace {

// A record that can't be read for any reason is replaced by a fresh one. The new record is written
// before it is returned, so a write failure ends pairing before the relay is contacted.
std::expected<Kopplung, std::string> kopplung_laden_oder_anlegen(const std::filesystem::path& datei) {
  if (auto k = kopplung_lesen(datei)) return *k;
  auto neu = kopplung_erzeugen();
  if (!neu) return std::unexpected(neu.error());
  if (auto ok = kopplung_schreiben(datei, *neu); !ok) return std::unexpected(ok.error());
  return *neu;
}

// Gives JSON null for a missing member or an answer that is not an object, so the result always
// carries both keys.
nlohmann::json member_oder_null(const nlohmann::json& antwort, const char* name) {
  if (!antwort.is_object()) return nullptr;
  auto it = antwort.find(name);
  return it == antwort.end() ? nlohmann::json(nullptr) : *it;
}

// The relay job; an exception in it ends the command with its text.
std::expected<Anmeldung, std::string> anmelden(std::string_view endpunkt, const Kopplung& k) {
  // The exception's text becomes the command's error answer, so the task does not end by throwing.
  try {
    return relay_anmelden(endpunkt, k);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

void companion_einschalten(AppState& app) {
  // The lock is held from the check through the save, so two pairings can't both see the setting
  // off. A setting already on returns without writing config.json.
  auto config = app.config.sperren();
  if (config->companion) return;
  config->companion = true;
  config_speichern(*config, app.config_pfad(), app.umgebung.fs());
}

}  // namespace

std::expected<nlohmann::json, std::string> companion_koppeln(const std::shared_ptr<AppState>& app,
                                                             std::string_view endpunkt) {
  auto kopplung = kopplung_laden_oder_anlegen(kopplung_pfad(app->datenordner));
  if (!kopplung) return std::unexpected(kopplung.error());
  auto anmeldung = anmelden(endpunkt, *kopplung);
  if (!anmeldung) return std::unexpected(anmeldung.error());
  std::string link = koppel_link(*kopplung, anmeldung->code, geraetename());
  // The setting and the link are switched before the QR image is made. A QR failure therefore
  // still leaves the new registration live and the link running.
  companion_einschalten(*app);
  companion_starten(app, endpunkt);
  auto qr = qr_svg(link);
  if (!qr) return std::unexpected(qr.error());
  nlohmann::json ergebnis = nlohmann::json::object();
  ergebnis["active"] = member_oder_null(anmeldung->antwort, "active");
  ergebnis["devices"] = member_oder_null(anmeldung->antwort, "devices");
  ergebnis["link"] = std::move(link);
  ergebnis["qr"] = std::move(*qr);
  return ergebnis;
}

nlohmann::json companion_entkoppeln(const std::shared_ptr<AppState>& app, std::string_view endpunkt) {
  std::filesystem::path datei = kopplung_pfad(app->datenordner);
  // The relay is only asked when a record can be read, because the reset needs the record; the
  // file is removed in either case.
  if (auto k = kopplung_lesen(datei)) {
    try {
      (void)relay_zuruecksetzen(endpunkt, *k);
    } catch (const std::exception&) {
      // The local pairing goes whatever happened at the relay.
    }
  }
  (void)app->umgebung.fs().entfernen(datei);
  companion_stoppen();
  return nullptr;
}

nlohmann::json companion_status(const std::shared_ptr<AppState>& app) {
  nlohmann::json status = nlohmann::json::object();
  // True only because the file reads as a record; the relay is not asked.
  status["gekoppelt"] = kopplung_lesen(kopplung_pfad(app->datenordner)).has_value();
  status["sendet"] = companion_kanal_belegt();
  return status;
}

void befehle_companion(Befehlstabelle& t) {
  // Registered synchronously, since it only reads a file and a flag.
  t.eintragen("companion_status", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return companion_status(u.app).dump();
  });
  t.eintragen_asynchron("companion_koppeln", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    auto ergebnis = companion_koppeln(u.app, dienst_adresse(relay_endpunkt));
    if (!ergebnis) return std::unexpected(ergebnis.error());
    // With the replace handler, invalid UTF-8 in the relay's answer or the device name is
    // substituted instead of making dump throw.
    return ergebnis->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  });
  t.eintragen_asynchron("companion_entkoppeln", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return companion_entkoppeln(u.app, dienst_adresse(relay_endpunkt)).dump();
  });
}

}  // namespace ovrel
