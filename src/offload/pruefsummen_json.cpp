/*
 * Reads a JSON array of checksum names into `Pruefsumme` values, and writes such a list back as a
 * named array of names.
 */
#include "offload/pruefsummen_json.h"

#include "base/json_lesen.h"
#include "base/json_schreiben.h"

namespace ovrel {

std::expected<std::vector<Pruefsumme>, std::string> pruefsummen_lesen(const JsonWert& wert) {
  return liste_lesen<Pruefsumme>(wert, [](const JsonWert& element) -> Gelesen<Pruefsumme> {
    auto name = text_lesen(element);
    // An element that is not text fails the whole list with the error from `text_lesen`.
    if (!name) return std::unexpected(name.error());
    return pruefsumme_kennung(*name);
  });
}

std::expected<std::vector<Pruefsumme>, std::string> pruefsummen_aus_wert(const nlohmann::json& wert) {
  // Converts the nlohmann value to a `JsonWert` first, so both entry points go through
  // `pruefsummen_lesen`.
  return pruefsummen_lesen(json_aus_nlohmann(wert));
}

void pruefsummen_feld(JsonSchreiber& aus, const std::vector<Pruefsumme>& liste) {
  aus.schluessel("pruefsummen");
  aus.feld_anfang();
  for (Pruefsumme p : liste) aus.text(pruefsumme_name(p));
  aus.feld_ende();
}

}  // namespace ovrel
