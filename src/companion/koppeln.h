// The pieces of pairing and unpairing that need no application state: the
// pairing link the phone scans, the registration of a fresh pairing code and
// the reset of a registration at the relay. The pairing code exists only in
// the link and in the caller's hands; the relay sees its SHA-256 alone.
// Pure or blocking on the network; thread-safe.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "companion/kopplung.h"
#include "platform/zufall.h"

namespace ovrel {

// The computer name for the link: letters, numbers, blanks and hyphens kept
// (other characters dropped, invalid UTF-8 bytes too), each blank as "%20".
std::string link_name(std::string_view geraetename);

// "ovrel://pair?v=1&mac={mac_id}&code={code}&key={key}&name={name}", the key
// as URL-safe Base64 without padding of its bytes.
std::string koppel_link(const Kopplung& k, std::string_view code, std::string_view geraetename);

// SHA-256 of the code's text as 64 lower-case hex digits.
std::string code_hash(std::string_view code);

struct Anmeldung {
  std::string code;  // 16 hex digits of 8 fresh random bytes
  nlohmann::json antwort;
};

// Draws a pairing code and registers its hash with the relay ("register":
// code_hash, mac, secret), signed with the secret. The error is the random
// source's or the relay's text.
std::expected<Anmeldung, std::string> relay_anmelden(std::string_view endpunkt, const Kopplung& k,
                                                     Zufall& zufall = system_zufall());

// Asks the relay to forget this computer ("reset": mac); the reply is dropped.
std::expected<void, std::string> relay_zuruecksetzen(std::string_view endpunkt, const Kopplung& k);

}  // namespace ovrel
