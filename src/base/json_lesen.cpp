/*
 * Each reader checks the JsonWert's kind and either returns its payload or builds its error
 * through typfehler, so a wrong kind always reads "invalid type: …, expected …". The integer
 * readers share one bounded check that tells an integer out of range ("invalid value") from a
 * value that is no integer at all ("invalid type"). felder_lesen walks a record's members in text
 * order and dispatches each known key, by its index in `namen`, to the caller's callback. Without
 * `ungelesen` it stops at the first problem; with it, it collects one line per problem and carries
 * on.
 */
#include "base/json_lesen.h"

#include <limits>

#include "base/eingabe_zeigen.h"

namespace ovrel {
namespace {

using Art = JsonWert::Art;

// A whole number in 0..max, or the reader's error naming `typ`.
Gelesen<std::uint64_t> ganzzahl_lesen(const JsonWert& wert, std::uint64_t max, std::string_view typ) {
  if (wert.art == Art::Natuerlich && wert.natuerlich <= max) return wert.natuerlich;
  // Example for u32: 4294967296 or -1 gives "invalid value: integer `-1`, expected u32", while 1.0
  // gives "invalid type: floating point `1.0`, expected u32".
  if (wert.art == Art::Natuerlich || wert.art == Art::Negativ)
    return std::unexpected("invalid value: " + json_art_text(wert) + ", expected " + std::string(typ));
  return std::unexpected(typfehler(wert, typ));
}

}  // namespace

Fehlertext typfehler(const JsonWert& wert, std::string_view erwartet) {
  return "invalid type: " + json_art_text(wert) + ", expected " + std::string(erwartet);
}

Gelesen<std::string> text_lesen(const JsonWert& wert) {
  if (wert.art != Art::Text) return std::unexpected(typfehler(wert, "a string"));
  return wert.text;
}

Gelesen<std::filesystem::path> pfad_lesen(const JsonWert& wert) {
  if (wert.art != Art::Text) return std::unexpected(typfehler(wert, "path string"));
  return std::filesystem::path(wert.text);
}

Gelesen<bool> wahrheit_lesen(const JsonWert& wert) {
  if (wert.art != Art::Wahrheit) return std::unexpected(typfehler(wert, "a boolean"));
  return wert.wahrheit;
}

Gelesen<std::uint32_t> u32_lesen(const JsonWert& wert) {
  auto n = ganzzahl_lesen(wert, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!n) return std::unexpected(n.error());
  // The cast keeps every bit: the value was already bounded by the u32 maximum.
  return static_cast<std::uint32_t>(*n);
}

Gelesen<std::uint64_t> u64_lesen(const JsonWert& wert) {
  return ganzzahl_lesen(wert, std::numeric_limits<std::uint64_t>::max(), "u64");
}

Gelesen<double> f64_lesen(const JsonWert& wert) {
  switch (wert.art) {
    // An integer above 2^53 becomes a nearby double and may lose its lowest digits.
    case Art::Natuerlich: return static_cast<double>(wert.natuerlich);
    case Art::Negativ: return static_cast<double>(wert.negativ);
    case Art::Gleitkomma: return wert.gleitkomma;
    default: return std::unexpected(typfehler(wert, "f64"));
  }
}

Gelesen<std::vector<std::string>> textliste_lesen(const JsonWert& wert) {
  return liste_lesen<std::string>(wert, text_lesen);
}

Gelesen<std::vector<std::filesystem::path>> pfadliste_lesen(const JsonWert& wert) {
  return liste_lesen<std::filesystem::path>(wert, pfad_lesen);
}

Gelesen<std::map<std::string, std::string>> textmap_lesen(const JsonWert& wert) {
  if (wert.art != Art::Objekt) return std::unexpected(typfehler(wert, "a map"));
  std::map<std::string, std::string> map;
  // `schluessel` and `kinder` are parallel: key i belongs to child i. The first value that is not
  // a string fails the whole map.
  for (std::size_t i = 0; i < wert.kinder.size(); ++i) {
    auto text = text_lesen(wert.kinder[i]);
    if (!text) return std::unexpected(text.error());
    // insert_or_assign lets a repeated key keep its last value, e.g. {"a":"1","a":"2"} gives a =
    // "2".
    map.insert_or_assign(wert.schluessel[i], std::move(*text));
  }
  return map;
}

Fehlertext variantenfehler(std::string_view text, std::span<const std::string_view> namen) {
  // The user's text goes through eingabe_zeigen so the message stays one short line. Two names
  // read "`a` or `b`"; three or more read "one of `a`, `b`, `c`"; a single name stands alone.
  std::string aus = "unknown variant `" + eingabe_zeigen(text) + "`, expected ";
  if (namen.size() == 2) return aus + "`" + std::string(namen[0]) + "` or `" + std::string(namen[1]) + "`";
  if (namen.size() > 2) aus += "one of ";
  for (std::size_t i = 0; i < namen.size(); ++i) {
    if (i) aus += ", ";
    aus += "`" + std::string(namen[i]) + "`";
  }
  return aus;
}

Gelesen<void> felder_lesen(const JsonWert& wert, std::string_view erwartet,
                           std::span<const std::string_view> namen, std::span<const std::size_t> pflicht,
                           const std::function<Gelesen<void>(std::size_t, const JsonWert&)>& feld,
                           std::vector<std::string>* ungelesen) {
  if (wert.art != Art::Objekt) return std::unexpected(typfehler(wert, erwartet));
  // Linear search; an unknown key yields namen.size().
  auto index_von = [&](const std::string& schluessel) {
    std::size_t index = 0;
    while (index < namen.size() && namen[index] != schluessel) ++index;
    return index;
  };
  // Read leniently, a field given twice is read in neither of its values:
  // which of them is true can't be told.
  std::vector<std::size_t> anzahl(namen.size(), 0);
  // Counts are needed only in lenient mode. Strict mode instead fails when it meets the second
  // occurrence.
  if (ungelesen)
    for (const std::string& schluessel : wert.schluessel)
      if (std::size_t index = index_von(schluessel); index < namen.size()) ++anzahl[index];
  std::vector<bool> gesehen(namen.size(), false);
  for (std::size_t i = 0; i < wert.kinder.size(); ++i) {
    const std::string& schluessel = wert.schluessel[i];
    std::size_t index = index_von(schluessel);
    if (index == namen.size()) continue;
    // Strict example: {"a":1,"a":2} reads the first value through `feld`, then fails "duplicate
    // field `a`" before the second is read.
    if (gesehen[index]) {
      if (!ungelesen) return std::unexpected("duplicate field `" + schluessel + "`");
      continue;
    }
    gesehen[index] = true;
    // Lenient example: for the same input, anzahl is 2, so the first occurrence is reported as a
    // duplicate and not read, and the second is skipped because it was already seen.
    if (ungelesen && anzahl[index] > 1) {
      ungelesen->push_back("duplicate field `" + schluessel + "`");
      continue;
    }
    if (auto ok = feld(index, wert.kinder[i]); !ok) {
      if (!ungelesen) return ok;
      // A strict failure is passed on as `feld` gave it; a lenient one is prefixed with its key.
      ungelesen->push_back("`" + schluessel + "`: " + ok.error());
    }
  }
  // The order of `pflicht` decides which missing field strict mode names; lenient mode lists every
  // missing one.
  for (std::size_t index : pflicht)
    if (!gesehen[index]) {
      if (!ungelesen) return std::unexpected("missing field `" + std::string(namen[index]) + "`");
      ungelesen->push_back("missing field `" + std::string(namen[index]) + "`");
    }
  return {};
}

}  // namespace ovrel
