/*
 * Parses registry.json into a Registry and writes a Registry back as pretty JSON. registry_lesen
 * hands the parsed value to felder_lesen, whose callback maps each field index from `felder` to a
 * member. Any error from parsing, from a field or from a value ends the read with that message.
 * registry_text writes operators and labels, then recorders only when there are any, then
 * counters. The `zurueck` member is neither read nor written here.
 */
#include "config/registry.h"

#include <array>

#include "base/json_lesen.h"
#include "base/json_schreiben.h"
#include "base/utf8.h"

namespace ovrel {
namespace {

// The position of each name is the index the reading callback gets: 0 operators, 1 labels, 2
// counters, 3 recorders.
constexpr std::array<std::string_view, 4> felder = {"operators", "labels", "counters", "recorders"};
// Index 0, "operators", is the one member that must be present.
constexpr std::array<std::size_t, 1> pflicht = {0};

// An object of card numbers; a repeated key keeps its last value.
Gelesen<std::map<std::string, std::uint32_t>> zaehler_lesen(const JsonWert& wert) {
  if (wert.art != JsonWert::Art::Objekt) return std::unexpected(typfehler(wert, "a map"));
  std::map<std::string, std::uint32_t> map;
  for (std::size_t i = 0; i < wert.kinder.size(); ++i) {
    // Each value must pass u32_lesen; the first one that fails ends the whole map with its error.
    auto n = u32_lesen(wert.kinder[i]);
    if (!n) return std::unexpected(n.error());
    map.insert_or_assign(wert.schluessel[i], *n);
  }
  return map;
}

}  // namespace

std::expected<Registry, std::string> registry_lesen(std::string_view text) {
  auto wert = json_parsen(text);
  if (!wert) return std::unexpected(wert.error());
  Registry r;
  auto ok = felder_lesen(*wert, "struct Registry", felder, pflicht,
                         [&](std::size_t feld, const JsonWert& w) -> Gelesen<void> {
                           if (feld == 0) return setzen(r.operators, textmap_lesen(w));
                           if (feld == 1) return setzen(r.labels, textmap_lesen(w));
                           if (feld == 3) {
                             // Read as a list but stored in a set, so duplicates collapse and the
                             // order becomes sorted: ["b","a","b"] gives {"a","b"}.
                             auto liste = textliste_lesen(w);
                             if (!liste) return std::unexpected(liste.error());
                             r.rekorder = {liste->begin(), liste->end()};
                             return {};
                           }
                           // Index 2, "counters", is the only index left once 0, 1 and 3 are
                           // taken.
                           return setzen(r.counters, zaehler_lesen(w));
                         });
  if (!ok) return std::unexpected(ok.error());
  return r;
}

std::string registry_text(const Registry& r) {
  JsonSchreiber aus(true);
  aus.objekt_anfang();
  // Both maps hold text values, so one loop writes them; pointers avoid copying the maps.
  for (auto [name, map] : {std::pair{"operators", &r.operators}, std::pair{"labels", &r.labels}}) {
    aus.schluessel(name);
    aus.objekt_anfang();
    for (const auto& [schluessel, wert] : *map) aus.feld(schluessel, wert);
    aus.objekt_ende();
  }
  // Written in the set's sorted order.
  if (!r.rekorder.empty()) aus.feld("recorders", std::vector<std::string>(r.rekorder.begin(), r.rekorder.end()));
  aus.schluessel("counters");
  aus.objekt_anfang();
  for (const auto& [schluessel, nummer] : r.counters) aus.feld(schluessel, nummer);
  aus.objekt_ende();
  aus.objekt_ende();
  return aus.nehmen();
}

// Only the production is trimmed; the name is used as given, so "  Day 1 " and "A" give "Day 1/A".
std::string zaehler_schluessel(std::string_view production, std::string_view name) {
  return std::string(leerraum_trimmen(production)) + "/" + std::string(name);
}

}  // namespace ovrel
