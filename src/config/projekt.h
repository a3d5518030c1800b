// The project record: what belongs to one production. Projects are stored as
// the `projekte` list of Config inside config.json.
//
// Also the naming mode `Benennung` and the map `kennungen` of recorded volume
// identities (and of recorded drive labels, `etiketten`), with their JSON forms. Plain values; functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/json_wert.h"

namespace ovrel {

class JsonSchreiber;

// The default folder-structure template.
inline constexpr std::string_view standard_vorlage = "{name}/{name}_Card {card}";

// Whether the name given to a device is its operator's or the device's own.
enum class Benennung : std::uint8_t { Operator, Camera };

// "operator" or "camera".
std::string_view benennung_text(Benennung b);
// Reads "operator" or "camera" exactly; anything else is an error.
std::expected<Benennung, std::string> benennung_lesen(const JsonWert& wert);

// Destination path text → volume identity (eight upper-case hex digits), by key.
using Kennungen = std::map<std::string, std::string>;

struct Projekt {
  std::string name;
  std::filesystem::path dest_a;
  std::vector<std::filesystem::path> backups;
  Benennung benennung = Benennung::Operator;
  std::string ordner{standard_vorlage};
  std::string angelegt;  // "%Y-%m-%d %H:%M:%S" local, or empty
  Kennungen kennungen;
  std::string notiz;
  Kennungen dateisysteme;  // destination path text → its recorded file system
  Kennungen etiketten;     // destination path text → the label of its drive, as recorded

  bool operator==(const Projekt&) const = default;
};

// Reads one project object: name and dest_a required (name reported first),
// unknown keys skipped, repeated keys refused.
std::expected<Projekt, std::string> projekt_lesen(const JsonWert& wert);
// The same from an already parsed argument value.
std::expected<Projekt, std::string> projekt_aus_wert(const nlohmann::json& wert);

// Writes the project as an object value (pretty or compact, as `aus` is).
void projekt_schreiben(JsonSchreiber& aus, const Projekt& p);
// Writes the member "kennungen" with the map in key order.
void kennungen_feld(JsonSchreiber& aus, const Kennungen& k);
// Writes the member "dateisysteme" with the map in key order; nothing when empty.
void dateisysteme_feld(JsonSchreiber& aus, const Kennungen& d);
// Writes the member "etiketten" with the map in key order; nothing when empty.
void etiketten_feld(JsonSchreiber& aus, const Kennungen& e);

// Compact texts for the state snapshot. A path that is not valid UTF-8 fails
// with "path contains invalid UTF-8 characters".
std::expected<std::string, std::string> projekt_json_kompakt(const Projekt& p);
// "\"projekte\":[…]".
std::expected<std::string, std::string> projekte_json_kompakt(const std::vector<Projekt>& p);
std::string benennung_json_kompakt(Benennung b);
std::string kennungen_kompakt(const Kennungen& k);

}  // namespace ovrel
