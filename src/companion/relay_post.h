// Signed requests to the companion relay, the maker's web service that passes
// the desktop's sealed card state on to the paired phones. Every exchange is
// one HTTPS POST to "{endpoint}?a={action}" with the compact JSON body, the
// request time and an HMAC-SHA256 of "{time}\n{body}" under the pairing
// secret; the reply becomes a JSON value or a one-line error text. Bodies,
// signatures and secrets never appear in an error text.
//
// Reentrant: calls share no state and may overlap, each on its own
// connection. relay_post blocks for at most 15 seconds.
#pragma once

#include <chrono>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/http.h"
#include "platform/zufall.h"

namespace ovrel {

// The relay every caller uses in the application.
inline constexpr std::string_view relay_endpunkt = "https://relay.ovrel.app/api/relay.php";

// The body as it goes on the wire: compact, members sorted, UTF-8 (bytes
// that are not UTF-8 become U+FFFD).
std::string kompakter_json_text(const nlohmann::json& wert);

// HMAC-SHA256 (RFC 2104) of `nachricht` under `schluessel`, 32 bytes.
Bytes hmac_sha256(std::span<const std::uint8_t> schluessel, std::string_view nachricht);

// The request for `body_text` at the given time (whole seconds since 1970).
HttpAnfrage relay_anfrage(std::string_view endpunkt, std::string_view aktion, std::string_view secret,
                          std::string body_text, std::chrono::sys_seconds zeit);

// What a finished exchange means: the reply's JSON value or the error text.
std::expected<nlohmann::json, std::string> relay_antwort(const std::expected<HttpAntwort, HttpFehler>& ergebnis,
                                                         std::string_view endpunkt);

// Sends `body` to the relay's `aktion`, signed with `secret` (hex text of the
// signing key; pairs that are not hex are skipped, so a bad secret signs with
// a shorter key). The body is consumed whatever the outcome.
std::expected<nlohmann::json, std::string> relay_post(std::string_view endpunkt, std::string_view aktion,
                                                      std::string_view secret, nlohmann::json body);

}  // namespace ovrel
