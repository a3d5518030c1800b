/*
 * Reads the Frame.io connection from a JSON file and writes it as a JSON object for the page. Any
 * failure while reading gives a default FrameioStatus.
 */
#include "app/frameio_status.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "base/json_lesen.h"
#include "base/json_schreiben.h"
#include "base/json_wert.h"

namespace ovrel {
namespace {

// The text member `name` of the object, or nothing when it is absent or no text.
std::optional<std::string> text_member(const JsonWert& objekt, std::string_view name) {
  // Keys and children are parallel arrays; the first matching key decides, so a non-text value
  // there gives nothing even if a later duplicate key holds text.
  for (std::size_t i = 0; i < objekt.schluessel.size(); ++i)
    if (objekt.schluessel[i] == name) {
      auto t = text_lesen(objekt.kinder[i]);
      return t ? std::optional(*t) : std::nullopt;
    }
  return std::nullopt;
}

}  // namespace

FrameioStatus frameio_status_lesen(const std::filesystem::path& datei) {
  std::ifstream ein(datei, std::ios::binary);
  // A missing or unreadable file, invalid JSON, a non-object, or any of the four members absent or
  // not text all give the default status.
  if (!ein) return {};
  std::ostringstream text;
  text << ein.rdbuf();
  auto wert = json_parsen(text.str());
  if (!wert || wert->art != JsonWert::Art::Objekt) return {};
  auto token = text_member(*wert, "access_token");
  auto name = text_member(*wert, "name");
  auto projekt_id = text_member(*wert, "projekt_id");
  auto projekt_name = text_member(*wert, "projekt_name");
  if (!token || !name || !projekt_id || !projekt_name) return {};
  // Only whether the token is empty is kept, not the token itself: "access_token": "" gives
  // verbunden false.
  return {!token->empty(), *name, *projekt_id, *projekt_name};
}

std::string frameio_status_json(const FrameioStatus& s) {
  JsonSchreiber aus(false);
  aus.objekt_anfang();
  aus.feld("eingerichtet", false);
  aus.feld("verbunden", s.verbunden);
  aus.feld("name", s.name);
  aus.feld("projekt_id", s.projekt_id);
  aus.feld("projekt_name", s.projekt_name);
  aus.objekt_ende();
  return aus.nehmen();
}

}  // namespace ovrel
