// The settings record Config with the project list, and config.json.
//
// Readers are strict: unknown keys skipped, a repeated key or a missing
// production/dest_a fails, null nowhere. The writer gives the pretty text with
// nineteen members (dest_b is read, never written), then "dateisysteme" once
// a file system was recorded and "etiketten" once a drive's label was. All functions are
// thread-safe; saves of one file are kept apart (see store_datei.h).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/json_wert.h"
#include "config/projekt.h"
#include "offload/pruefsumme.h"
#include "platform/dateien.h"

namespace ovrel {

struct Config {
  std::string production;
  std::filesystem::path dest_a;
  std::vector<std::filesystem::path> backups;
  std::filesystem::path dest_b;  // older single backup; read, never written
  bool final_cut = false;
  bool sync = true;
  bool notifications = false;
  bool schnitt_xml = false;
  bool ton_sync = true;
  bool frameio = false;
  bool auswerfen = false;
  bool sha256 = false;  // older switch, superseded by pruefsummen
  std::vector<Pruefsumme> pruefsummen;
  bool companion = false;
  Benennung benennung = Benennung::Operator;
  std::vector<Projekt> projekte;
  std::string ordner{standard_vorlage};
  Kennungen kennungen;
  std::filesystem::path bericht_logo;
  std::string bericht_notiz;
  Kennungen dateisysteme;  // destination path text → `dateisystem_text` of its file system
  Kennungen etiketten;     // destination path text → the label of its drive, as recorded

  bool operator==(const Config&) const = default;
};

// Reads the text of config.json: exactly one object, only white space around it.
std::expected<Config, std::string> config_lesen(std::string_view text);
// Reads an already parsed value (the `cfg` argument of the settings command).
std::expected<Config, std::string> config_aus_wert(const nlohmann::json& wert);
// Reads a JsonWert; the two above end here.
std::expected<Config, std::string> config_aus_json(const JsonWert& wert);

// The pretty text of config.json.
std::string config_text(const Config& c);
// The compact form for the page; a path that is not valid UTF-8 fails with
// "path contains invalid UTF-8 characters".
std::expected<std::string, std::string> config_json_kompakt(const Config& c);

// Saves `c` as `ziel` through its temporary file. Never fails towards the
// caller: a failed save leaves the previous file and reports one line to the diagnostics.
void config_speichern(const Config& c, const std::filesystem::path& ziel, Dateisystem& ablage);

// The repairs the start makes on a loaded record: dest_b into an empty backups,
// empty backups removed, sha256 switch folded into pruefsummen, pruefsummen
// sorted into algorithm order without repeats (when it holds two or more).
void config_reparieren(Config& c);

}  // namespace ovrel
