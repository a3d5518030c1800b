/*
 * Builds the user's feedback as JSON, posts it once, and maps every outcome of the HTTP exchange
 * to one user-facing message. feedback_post rejects blank text before building the request with
 * feedback_koerper. It then decides by error kind first and by status after. feedback_fusszeile
 * only formats the footer text.
 */
#include "update/feedback.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_schreiben.h"
#include "base/utf8.h"
#include "platform/http.h"

namespace ovrel {
namespace {

// Only 200–299 count as success; 300 does not.
bool erfolg(int status) { return status >= 200 && status < 300; }

}  // namespace

std::string feedback_fusszeile(std::string_view version, std::string_view plattform, std::string_view systemversion) {
  return fmt::format("—\novrel {} · {} {}", version, plattform, systemversion.empty() ? "unknown" : systemversion);
}

std::string feedback_koerper(std::string_view art, std::string_view text, std::string_view email,
                             std::string_view version) {
  JsonSchreiber j(false);
  j.objekt_anfang();
  // Fields are written in a fixed order, and only the e-mail and the text are trimmed.
  j.feld("art", art);
  j.feld("email", leerraum_trimmen(email));
  j.feld("text", leerraum_trimmen(text));
  j.feld("version", version);
  j.objekt_ende();
  return j.nehmen();
}

std::expected<void, std::string> feedback_post(const FeedbackZiel& ziel, std::string_view art, std::string_view text,
                                               std::string_view email, std::string_view version) {
  // Checked before any request is built, so blank text never reaches the network.
  if (leerraum_trimmen(text).empty()) return std::unexpected("Please write a few words first");
  HttpAnfrage anfrage;
  anfrage.methode = "POST";
  anfrage.adresse = ziel.endpunkt;
  anfrage.kopfzeilen = {{"Content-Type", "application/json"}, {"X-Ovrel-App", "feedback"}};
  anfrage.koerper = feedback_koerper(art, text, email, version);
  anfrage.zeitlimit = ziel.zeitlimit;
  auto antwort = http_senden(anfrage);
  // It answered, but beyond the limits: a success's answer is not read anyway.
  if (!antwort && antwort.error().art == HttpFehler::Art::ZuGross && erfolg(antwort.error().status)) return {};
  // Remaining too-large answers carry the client's own description in error().text.
  if (!antwort && antwort.error().art == HttpFehler::Art::ZuGross)
    return std::unexpected(fmt::format("Could not send: {} – please email {}", antwort.error().text, ziel.support_email));
  // Any other transport failure means no complete answer arrived.
  if (!antwort)
    return std::unexpected(fmt::format("No connection – please try again later or email {}", ziel.support_email));
  if (erfolg(antwort->status)) return {};
  // A redirection did not take the feedback: only a success did.
  if (antwort->status < 400)
    return std::unexpected(fmt::format("Could not send – please email {}", ziel.support_email));
  // Parsing without exceptions turns a body that is not JSON into a discarded value, which fails
  // is_object and falls through to the general message.
  auto fehler = nlohmann::json::parse(antwort->koerper, nullptr, false);
  if (fehler.is_object()) {
    auto it = fehler.find("error");
    // An empty text says nothing: the general one stands in for it.
    if (it != fehler.end() && it->is_string() && !leerraum_trimmen(it->get<std::string>()).empty())
      return std::unexpected(it->get<std::string>());
  }
  // Reached for statuses of 400 or more without a usable "error" text.
  return std::unexpected(fmt::format("Could not send – please email {}", ziel.support_email));
}

}  // namespace ovrel
