/*
 * Builds, sends and reads signed POST requests to a relay. relay_post serializes the body,
 * relay_anfrage signs the time and body with an HMAC under the hex-decoded secret, and http_senden
 * carries the request. relay_antwort then maps the transport result to parsed JSON or one error
 * line. Only relay_post reads the clock; the other steps take their inputs as arguments.
 */
#include "companion/relay_post.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <fmt/format.h>

#include "base/json_tiefe.h"
#include "companion/hex.h"

namespace ovrel {
namespace {

constexpr std::chrono::seconds relay_zeitlimit{15};

// nlohmann's parse errors start with "[json.exception.parse_error.101] "; the user sees the rest.
std::string ohne_ausnahmekennung(std::string text) {
  if (text.starts_with("[json.exception.")) {
    // Cuts everything up to and including the first "] ", so "[json.exception.parse_error.101]
    // parse error at…" becomes "parse error at…"; text without that prefix comes back unchanged.
    if (auto ende = text.find("] "); ende != std::string::npos) text.erase(0, ende + 2);
  }
  return text;
}

std::optional<nlohmann::json> json_oder_nichts(const std::string& text) {
  // Depth is checked before parsing, so deep nesting is never parsed; the non-throwing parse marks
  // bad text as discarded, which also gives nullopt.
  if (json_zu_tief(text)) return std::nullopt;
  auto wert = nlohmann::json::parse(text, nullptr, false);
  if (wert.is_discarded()) return std::nullopt;
  return wert;
}

}  // namespace

std::string kompakter_json_text(const nlohmann::json& wert) {
  // Indent -1 gives the single-line form; invalid UTF-8 is replaced instead of throwing.
  return wert.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Bytes hmac_sha256(std::span<const std::uint8_t> schluessel, std::string_view nachricht) {
  Bytes mac(EVP_MAX_MD_SIZE);
  unsigned int laenge = 0;
  // An empty span may have a null data pointer; a static byte gives HMAC a valid address while the
  // length passed stays 0.
  static const std::uint8_t leer = 0;
  HMAC(EVP_sha256(), schluessel.empty() ? &leer : schluessel.data(), static_cast<int>(schluessel.size()),
       reinterpret_cast<const unsigned char*>(nachricht.data()), nachricht.size(), mac.data(), &laenge);
  mac.resize(laenge);
  return mac;
}

HttpAnfrage relay_anfrage(std::string_view endpunkt, std::string_view aktion, std::string_view secret,
                          std::string body_text, std::chrono::sys_seconds zeit) {
  std::string zeit_text = std::to_string(zeit.time_since_epoch().count());
  // The signed text is the decimal time, a newline and exactly the body that is sent, e.g.
  // "100\n{"x":1}" for time 100, so the body must not change after signing.
  std::string nachricht = zeit_text + "\n" + body_text;
  HttpAnfrage a;
  a.methode = "POST";
  a.adresse = fmt::format("{}?a={}", endpunkt, aktion);
  a.kopfzeilen = {{"Content-Type", "application/json"},
                  {"X-Ovrel-Time", zeit_text},
                  {"X-Ovrel-Sig", hex_text(hmac_sha256(hex_dekodieren(secret), nachricht))}};
  a.koerper = std::move(body_text);
  a.zeitlimit = relay_zeitlimit;
  return a;
}

std::expected<nlohmann::json, std::string> relay_antwort(const std::expected<HttpAntwort, HttpFehler>& ergebnis,
                                                         std::string_view endpunkt) {
  if (!ergebnis) {
    if (ergebnis.error().art == HttpFehler::Art::ZeitBeimLesen) return std::unexpected("timed out reading response");
    if (ergebnis.error().art == HttpFehler::Art::ZuGross || ergebnis.error().art == HttpFehler::Art::Unzulaessig)
      return std::unexpected("Relay: " + ergebnis.error().text);
    // A relay that took the connection and stays silent is there: it is slow, not unreachable.
    if (ergebnis.error().zeit_um) return std::unexpected("No answer from " + http_host(std::string(endpunkt)) + " in time");
    return std::unexpected("No connection to " + http_host(std::string(endpunkt)));
  }
  // For an error status the relay's own "error" string wins; a body that is not an object with a
  // string "error" gives "Relay error 404" for status 404.
  if (ergebnis->status >= 400) {
    auto wert = json_oder_nichts(ergebnis->koerper);
    if (wert && wert->is_object()) {
      auto fehler = wert->find("error");
      if (fehler != wert->end() && fehler->is_string()) return std::unexpected(fehler->get<std::string>());
    }
    return std::unexpected(fmt::format("Relay error {}", ergebnis->status));
  }
  if (json_zu_tief(ergebnis->koerper))
    return std::unexpected(fmt::format("Failed to read JSON: nested deeper than {} levels", json_max_tiefe));
  try {
    // Unlike error bodies, a success body that is too deep or not JSON is an error; the throwing
    // parse supplies the message, minus its exception tag.
    return nlohmann::json::parse(ergebnis->koerper);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected("Failed to read JSON: " + ohne_ausnahmekennung(e.what()));
  }
}

std::expected<nlohmann::json, std::string> relay_post(std::string_view endpunkt, std::string_view aktion,
                                                      std::string_view secret, nlohmann::json body) {
  std::string body_text = kompakter_json_text(body);
  // Releases the JSON value as soon as its text exists, so the body is consumed on every path,
  // failures included.
  body = nullptr;
  auto zeit = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
  return relay_antwort(http_senden(relay_anfrage(endpunkt, aktion, secret, std::move(body_text), zeit)), endpunkt);
}

}  // namespace ovrel
