/*
 * Creates, reads and writes the pairing record kept in companion.json. Reading goes from the file
 * through a UTF-8 check and the JSON parser to aus_objekt or aus_feld, depending on whether the
 * value is an object or an array. Both end in gepruefte, which accepts the record only when each
 * field has its exact length in lower-case hex. kopplung_erzeugen fills the fields from random
 * bytes and puts the result through the same check. kopplung_text writes the object that
 * kopplung_schreiben stores.
 */
#include "companion/kopplung.h"

#include "base/json_schreiben.h"
#include "base/json_wert.h"
#include "base/xml_zeichen.h"
#include "companion/hex.h"
#include "platform/dateien.h"
#include "platform/geheime_datei.h"

namespace ovrel {
namespace {

std::optional<Kopplung> gepruefte(Kopplung k) {
  // 32 digits come from 16 bytes and 64 from 32. Upper-case or a wrong length gives no record.
  if (!ist_hex_klein(k.mac_id, 32) || !ist_hex_klein(k.secret, 64) || !ist_hex_klein(k.key, 64))
    return std::nullopt;
  return k;
}

std::optional<Kopplung> aus_objekt(const JsonWert& wert) {
  const std::string namen[] = {"mac_id", "secret", "key"};
  const std::string* gefunden[3] = {nullptr, nullptr, nullptr};
  for (std::size_t i = 0; i < wert.schluessel.size(); ++i) {
    for (int f = 0; f < 3; ++f) {
      if (wert.schluessel[i] != namen[f]) continue;
      // A named member that appears twice or is not text rejects the whole record. Other members
      // are skipped.
      if (gefunden[f] || wert.kinder[i].art != JsonWert::Art::Text) return std::nullopt;
      gefunden[f] = &wert.kinder[i].text;
    }
  }
  if (!gefunden[0] || !gefunden[1] || !gefunden[2]) return std::nullopt;
  return gepruefte({*gefunden[0], *gefunden[1], *gefunden[2]});
}

std::optional<Kopplung> aus_feld(const JsonWert& wert) {
  // The array form takes exactly three texts in the order mac_id, secret, key.
  if (wert.kinder.size() != 3) return std::nullopt;
  for (const JsonWert& k : wert.kinder)
    if (k.art != JsonWert::Art::Text) return std::nullopt;
  return gepruefte({wert.kinder[0].text, wert.kinder[1].text, wert.kinder[2].text});
}

}  // namespace

std::optional<Kopplung> kopplung_aus_text(std::string_view text) {
  auto wert = json_parsen(text);
  if (!wert) return std::nullopt;
  if (wert->art == JsonWert::Art::Objekt) return aus_objekt(*wert);
  if (wert->art == JsonWert::Art::Feld) return aus_feld(*wert);
  return std::nullopt;
}

std::optional<Kopplung> kopplung_lesen(const std::filesystem::path& datei) {
  auto text = system_dateisystem().lesen(datei);
  // Invalid UTF-8 is rejected before parsing.
  if (!text || !utf8_gueltig(*text)) return std::nullopt;
  return kopplung_aus_text(*text);
}

std::string kopplung_text(const Kopplung& k) {
  JsonSchreiber j(true);
  j.objekt_anfang();
  j.feld("mac_id", k.mac_id);
  j.feld("secret", k.secret);
  j.feld("key", k.key);
  j.objekt_ende();
  return j.nehmen();
}

std::expected<Kopplung, std::string> kopplung_erzeugen(Zufall& zufall) {
  Kopplung k;
  const std::pair<std::string*, std::size_t> felder[] = {{&k.mac_id, 16}, {&k.secret, 32}, {&k.key, 32}};
  for (auto [feld, anzahl] : felder) {
    auto bytes = zufall.bytes(anzahl);
    if (!bytes) return std::unexpected(bytes.error());
    *feld = hex_text(*bytes);
  }
  // This catches a random source that gave a different number of bytes than asked for.
  if (!gepruefte(k)) return std::unexpected("Zufallszahlen");
  return k;
}

std::expected<void, std::string> kopplung_schreiben(const std::filesystem::path& datei, const Kopplung& k) {
  return geheim_speichern(datei, kopplung_text(k));
}

std::filesystem::path kopplung_pfad(const std::filesystem::path& datenordner) {
  return datenordner / "companion.json";
}

}  // namespace ovrel
