// A parsed JSON value that keeps what the store readers need to judge a text
// strictly: members in text order with repeated keys kept, and the kind of
// every number as written (negative, non-negative integer, or with a fraction
// or exponent).
//
// `json_parsen` accepts exactly one JSON value surrounded by blanks, tabs,
// line feeds and carriage returns: no byte-order mark, no trailing text, no
// NUL byte, valid UTF-8 only. All functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ovrel {

struct JsonWert {
  enum class Art : std::uint8_t { Null, Wahrheit, Negativ, Natuerlich, Gleitkomma, Text, Feld, Objekt };

  Art art = Art::Null;
  bool wahrheit = false;
  std::int64_t negativ = 0;      // Art::Negativ: an integer below zero
  std::uint64_t natuerlich = 0;  // Art::Natuerlich: an integer from 0 up
  double gleitkomma = 0;         // Art::Gleitkomma: written with fraction or exponent, or beyond 64 bits
  std::string text;              // Art::Text
  std::vector<JsonWert> kinder;  // Art::Feld: the elements; Art::Objekt: the member values
  std::vector<std::string> schluessel;  // Art::Objekt: the keys, parallel to `kinder`, repeats kept
};

// Parses `text` as one whole JSON document; a syntax error, a byte-order mark,
// trailing text or nesting deeper than 128 levels gives a one-line error.
std::expected<JsonWert, std::string> json_parsen(std::string_view text);

// The same value built from an already parsed nlohmann value (a command argument).
JsonWert json_aus_nlohmann(const nlohmann::json& wert);

// How a value is named in a type error: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string json_art_text(const JsonWert& wert);

}  // namespace ovrel
