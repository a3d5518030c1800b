// Strict readers for the stores and command arguments, on a parsed JsonWert.
//
// Every reader gives the value or the one-line error the user sees:
// "invalid type: {found}, expected {expected}", "invalid value: integer `{}`,
// expected u32", "missing field `{}`", "duplicate field `{}`",
// "unknown variant `{}`, expected …". Null is accepted only where a reader says
// so. All functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_wert.h"

namespace ovrel {

using Fehlertext = std::string;
template <class T>
using Gelesen = std::expected<T, Fehlertext>;

// "invalid type: {json_art_text(wert)}, expected {erwartet}".
Fehlertext typfehler(const JsonWert& wert, std::string_view erwartet);

Gelesen<std::string> text_lesen(const JsonWert& wert);
Gelesen<std::filesystem::path> pfad_lesen(const JsonWert& wert);
Gelesen<bool> wahrheit_lesen(const JsonWert& wert);
// An integer written without fraction or exponent, 0 to 4294967295.
Gelesen<std::uint32_t> u32_lesen(const JsonWert& wert);
// An integer written without fraction or exponent, 0 to 2^64 - 1.
Gelesen<std::uint64_t> u64_lesen(const JsonWert& wert);
// Any JSON number; an integer becomes the double of the same magnitude.
Gelesen<double> f64_lesen(const JsonWert& wert);
// An array of strings.
Gelesen<std::vector<std::string>> textliste_lesen(const JsonWert& wert);
// An array of strings taken as paths.
Gelesen<std::vector<std::filesystem::path>> pfadliste_lesen(const JsonWert& wert);
// An object whose member values are strings; a repeated key keeps its last value.
Gelesen<std::map<std::string, std::string>> textmap_lesen(const JsonWert& wert);

// An array read element by element with `element`; the first failing element fails it all.
template <class T>
Gelesen<std::vector<T>> liste_lesen(const JsonWert& wert,
                                    const std::function<Gelesen<T>(const JsonWert&)>& element) {
  if (wert.art != JsonWert::Art::Feld) return std::unexpected(typfehler(wert, "a sequence"));
  std::vector<T> liste;
  liste.reserve(wert.kinder.size());
  for (const JsonWert& kind : wert.kinder) {
    auto e = element(kind);
    if (!e) return std::unexpected(e.error());
    liste.push_back(std::move(*e));
  }
  return liste;
}

// Stores a value that was read in `ziel`, or passes its error on.
template <class T>
Gelesen<void> setzen(T& ziel, Gelesen<T> wert) {
  if (!wert) return std::unexpected(wert.error());
  ziel = std::move(*wert);
  return {};
}

// "unknown variant `{text}`, expected `a` or `b`" / "expected one of `a`, `b`, `c`".
Fehlertext variantenfehler(std::string_view text, std::span<const std::string_view> namen);

// Reads a record object: `wert` must be an object (else the type error naming
// `erwartet`, e.g. "struct Config"); a key not in `namen` is skipped with its
// value; a key met a second time fails with "duplicate field `{}`" before its
// value is read; every other member goes to `feld(index in namen, value)`.
// Afterwards the first of `pflicht` (indices into `namen`, in the order to
// report) that was absent fails with "missing field `{}`".
//
// With `ungelesen`, only a value that isn't an object fails: a member `feld`
// can't read, a repeated key and a missing required key each add a line,
// "`{name}`: {why}", "duplicate field `{}`" or "missing field `{}`", and the
// record keeps what it read (`feld` leaves its target as it was on failure).
// A repeated key is read in none of its values: `feld` isn't called for it.
Gelesen<void> felder_lesen(const JsonWert& wert, std::string_view erwartet,
                           std::span<const std::string_view> namen, std::span<const std::size_t> pflicht,
                           const std::function<Gelesen<void>(std::size_t, const JsonWert&)>& feld,
                           std::vector<std::string>* ungelesen = nullptr);

// An array read element by element with `element`, which gets the lines of
// what it couldn't read of its element (as `felder_lesen` does): each is kept
// as "[{index}].{line}". An element `element` fails is left out, with the
// line "[{index}]: {why}". Only a value that isn't an array fails.
template <class T>
Gelesen<std::vector<T>> liste_nachsichtig_lesen(
    const JsonWert& wert, const std::function<Gelesen<T>(const JsonWert&, std::vector<std::string>*)>& element,
    std::vector<std::string>& ungelesen) {
  if (wert.art != JsonWert::Art::Feld) return std::unexpected(typfehler(wert, "a sequence"));
  std::vector<T> liste;
  liste.reserve(wert.kinder.size());
  for (std::size_t i = 0; i < wert.kinder.size(); ++i) {
    std::vector<std::string> innen;
    auto e = element(wert.kinder[i], &innen);
    const std::string stelle = "[" + std::to_string(i) + "]";
    if (!e) {
      ungelesen.push_back(stelle + ": " + e.error());
      continue;
    }
    for (std::string& zeile : innen) ungelesen.push_back(stelle + "." + zeile);
    liste.push_back(std::move(*e));
  }
  return liste;
}

}  // namespace ovrel
