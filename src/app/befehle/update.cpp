/*
 * Connects the update and feedback commands to the maker's service. `update_umfeld` builds the
 * surroundings: the endpoints go through `dienst_adresse`, and the process's own file and the
 * restart are added. The check and install functions each build a fresh `Updater` from those
 * settings, so nothing is kept between calls. `befehle_update` registers the network-bound
 * commands as asynchronous and `feedback_info` as synchronous.
 */
#include "app/befehle/update.h"

#include <fmt/format.h>

#include <cstdio>
#include <exception>

#include "app/befehle/bereiche.h"
#include "app/befehle/verteilen.h"
#include "app/dienst_adressen.h"
#include "app/dienste/sicherung_sync_thread.h"
#include "base/json_schreiben.h"
#include "base/meldung.h"
#include "platform/neustart.h"
#include "platform/prozess.h"
#include "platform/systemversion.h"
#include "update/hersteller.h"

namespace ovrel {
namespace {

std::string release_antwort(const Release& r) {
  JsonSchreiber j(false);
  j.objekt_anfang();
  j.schluessel("notes");
  // "notes" is always written, as JSON null when the release has none, so the page can rely on the
  // key being present.
  if (r.notes) j.text(*r.notes);
  else j.null();
  j.feld("version", r.version);
  j.objekt_ende();
  return j.nehmen();
}

}  // namespace

UpdaterEinstellungen UpdateUmfeld::hersteller_updater() {
  return {std::string(hersteller_update_endpunkt), std::string(hersteller_update_schluessel)};
}

FeedbackZiel UpdateUmfeld::hersteller_feedback() {
  return {std::string(hersteller_feedback_endpunkt), std::string(hersteller_support_email)};
}

UpdateUmfeld update_umfeld(std::string version) {
  UpdateUmfeld u;
  u.version = std::move(version);
  // The member initializers have already filled in the maker's endpoints, and here both are passed
  // through `dienst_adresse`.
  u.updater.endpunkt = dienst_adresse(u.updater.endpunkt);
  u.feedback.endpunkt = dienst_adresse(u.feedback.endpunkt);
  u.programm = eigene_programmdatei();
  u.neu_starten = programm_neu_starten;
  return u;
}

std::expected<std::string, std::string> update_pruefen(const UpdateUmfeld& umfeld) {
  auto updater = Updater::bauen(umfeld.updater, umfeld.version);
  if (!updater) return std::unexpected(updater.error());
  auto release = updater->pruefen();
  if (!release) return std::unexpected(release.error());
  // The check's success value is optional: an empty one means no newer release, and it is answered
  // as the JSON text "null" rather than as an error.
  if (!*release) return std::string("null");
  return release_antwort(**release);
}

std::string update_installieren(AppState& app, const UpdateUmfeld& umfeld) {
  // The card check comes first, so nothing is fetched or built while a card is being saved.
  if (karten_laufen(app)) return "A card is being saved – install the update when it's done.";
  auto updater = Updater::bauen(umfeld.updater, umfeld.version);
  if (!updater) return updater.error();
  auto release = updater->pruefen();
  if (!release) return release.error();
  if (!*release) return "ovrel is up to date";
  if (umfeld.programm.empty()) return "The update could not be installed: the program's own file can't be found";
  auto paket = updater->herunterladen(**release, *umfeld.ablage, umfeld.programm);
  if (!paket) return paket.error();
  if (auto installiert = paket->einsetzen(); !installiert) return installiert.error();
  // A second check catches a card that started during the download or install. The restart happens
  // only when no card is running and a restart function was given. If it returns at all, it
  // returns with its failure text, which is logged, and the caller is told the update takes effect
  // on the next start.
  if (!karten_laufen(app) && umfeld.neu_starten) {
    auto fehler = umfeld.neu_starten(umfeld.programm);
    melden("Neustart nach dem Update: " + fehler);
  }
  return "Update installed – it starts the next time you open ovrel.";
}

std::string feedback_info(std::string_view version) {
  return feedback_fusszeile(version, system_name(), system_version());
}

std::expected<void, std::string> feedback_senden(const UpdateUmfeld& umfeld, std::string_view art,
                                                 std::string_view text, std::string_view email) {
  try {
    return feedback_post(umfeld.feedback, art, text, email, umfeld.version);
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("The feedback could not be sent: {}", e.what()));
  } catch (...) {
    return std::unexpected(std::string("The feedback could not be sent"));
  }
}

void befehle_update(Befehlstabelle& t) {
  t.eintragen_asynchron("update_pruefen", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return update_pruefen(update_umfeld(u.anwendung->version()));
  });
  t.eintragen_asynchron("update_installieren", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    UpdateUmfeld umfeld = update_umfeld(u.anwendung->version());
    umfeld.ablage = &u.app->umgebung.fs();
    // Every outcome of installing is a text, even success, because a successful restart never
    // returns. So the text always goes back to the page as the error value.
    return std::unexpected(update_installieren(*u.app, umfeld));
  });
  t.eintragen("feedback_info", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return json_textform(feedback_info(u.anwendung->version()));
  });
  t.eintragen_asynchron("feedback_senden", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    // The three arguments are read in order, and the first one that is missing or not text answers
    // the call with its error.
    auto art = a.text("art");
    if (!art) return std::unexpected(art.error());
    auto text = a.text("text");
    if (!text) return std::unexpected(text.error());
    auto email = a.text("email");
    if (!email) return std::unexpected(email.error());
    return null_oder_fehler(feedback_senden(update_umfeld(u.anwendung->version()), *art, *text, *email));
  });
}

}  // namespace ovrel
