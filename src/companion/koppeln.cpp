/*
 * Builds the pairing link and talks to the relay for pairing. link_name cleans the computer name
 * for the link, and koppel_link puts it together with the id, the code and the key. relay_anmelden
 * draws a fresh code and registers only its SHA-256 hash, signed with the secret.
 * relay_zuruecksetzen asks the relay to forget this computer.
 */
#include "companion/koppeln.h"

#include <openssl/evp.h>

#include "base/xml_zeichen.h"
#include "companion/base64.h"
#include "companion/hex.h"
#include "companion/relay_post.h"
#include "platform/zeichenklasse.h"

namespace ovrel {

std::string link_name(std::string_view geraetename) {
  std::string name;
  while (!geraetename.empty()) {
    Utf8Zeichen z = utf8_zeichen(geraetename);
    // A length of 0 marks an invalid byte, which is skipped on its own so the rest of the name is
    // still read.
    if (z.laenge == 0) {
      geraetename.remove_prefix(1);
      continue;
    }
    if (z.wert == U' ') {
      name += "%20";
    } else if (z.wert == U'-' || unicode_buchstabe_oder_zahl(z.wert)) {
      // A kept character is copied as its UTF-8 bytes, unescaped.
      name += geraetename.substr(0, z.laenge);
    }
    geraetename.remove_prefix(z.laenge);
  }
  return name;
}

std::string koppel_link(const Kopplung& k, std::string_view code, std::string_view geraetename) {
  // The key goes from hex to raw bytes, then to URL-safe Base64.
  return "ovrel://pair?v=1&mac=" + k.mac_id + "&code=" + std::string(code) +
         "&key=" + base64_url_text(hex_dekodieren(k.key)) + "&name=" + link_name(geraetename);
}

std::string code_hash(std::string_view code) {
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int laenge = 0;
  EVP_Digest(code.data(), code.size(), hash, &laenge, EVP_sha256(), nullptr);
  // For SHA-256, laenge receives 32, giving 64 digits.
  return hex_text(std::span(hash, laenge));
}

std::expected<Anmeldung, std::string> relay_anmelden(std::string_view endpunkt, const Kopplung& k, Zufall& zufall) {
  // 8 bytes give the 16-digit code.
  auto bytes = zufall.bytes(8);
  if (!bytes) return std::unexpected(bytes.error());
  Anmeldung a;
  a.code = hex_text(*bytes);
  nlohmann::json body = {{"code_hash", code_hash(a.code)}, {"mac", k.mac_id}, {"secret", k.secret}};
  auto antwort = relay_post(endpunkt, "register", k.secret, std::move(body));
  if (!antwort) return std::unexpected(antwort.error());
  a.antwort = std::move(*antwort);
  return a;
}

std::expected<void, std::string> relay_zuruecksetzen(std::string_view endpunkt, const Kopplung& k) {
  auto antwort = relay_post(endpunkt, "reset", k.secret, nlohmann::json{{"mac", k.mac_id}});
  if (!antwort) return std::unexpected(antwort.error());
  return {};
}

}  // namespace ovrel
