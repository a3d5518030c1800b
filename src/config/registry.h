// The camera registry: name and label per device key and the card-number
// counters, and registry.json.
//
// Plain value; the shared one lives in AppState behind its own lock. The
// commands on it are in app/befehle/kameras.h. Functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace ovrel {

// A card number a start that failed gave back (ordner/kartennummer.h), held
// for the card it was handed to, known by its fingerprint; `vorher` is the
// counter before the number was handed out.
struct NummerZurueck {
  std::string karte;
  std::optional<std::uint32_t> vorher;
  bool operator==(const NummerZurueck&) const = default;
};

struct Registry {
  std::map<std::string, std::string> operators;    // device key → name given by the user
  std::map<std::string, std::string> labels;       // device key → recognised label
  std::set<std::string> rekorder;                  // JSON "recorders": device keys recognised as sound recorders
  std::map<std::string, std::uint32_t> counters;   // "{production trimmed}/{name}" → highest card number
  // Per counter key, the numbers failed starts gave back, by number. Not in
  // registry.json: held while the program runs.
  std::map<std::string, std::map<std::uint32_t, NummerZurueck>> zurueck;

  bool operator==(const Registry&) const = default;
};

// Reads registry.json: "operators" required, "labels", "recorders" (a list of
// keys, written only when not empty) and "counters" optional,
// other members skipped, one of the three twice fails, a repeated key inside a
// map keeps its last value, only white space after the object.
std::expected<Registry, std::string> registry_lesen(std::string_view text);

// The pretty text of registry.json.
std::string registry_text(const Registry& r);

// The counter key of a production and a card name.
std::string zaehler_schluessel(std::string_view production, std::string_view name);

}  // namespace ovrel
