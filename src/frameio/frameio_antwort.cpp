/*
 * Looks up members of parsed JSON replies by a linear scan of the parallel key and child arrays. A
 * member that is missing or of another kind comes back as absent, and the "data" helpers build on
 * json_member.
 */
#include "frameio/frameio_antwort.h"

namespace ovrel {

const JsonWert* json_member(const JsonWert& objekt, std::string_view name) {
  if (objekt.art != JsonWert::Art::Objekt) return nullptr;
  for (std::size_t i = 0; i < objekt.schluessel.size(); ++i)
    if (objekt.schluessel[i] == name) return &objekt.kinder[i];
  return nullptr;
}

std::optional<std::string> json_text(const JsonWert& objekt, std::string_view name) {
  const JsonWert* w = json_member(objekt, name);
  if (!w || w->art != JsonWert::Art::Text) return std::nullopt;
  return w->text;
}

std::optional<std::string> daten_id(const JsonWert& antwort) {
  const JsonWert* d = json_member(antwort, "data");
  return d ? json_text(*d, "id") : std::nullopt;
}

const std::vector<JsonWert>& daten_liste(const JsonWert& antwort) {
  // A static empty vector, so the returned reference outlives the call.
  static const std::vector<JsonWert> keine;
  const JsonWert* d = json_member(antwort, "data");
  return d && d->art == JsonWert::Art::Feld ? d->kinder : keine;
}

}  // namespace ovrel
