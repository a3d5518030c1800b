/*
 * Builds the backup-sync indicator that the window footer and the phone both read, then turns that
 * indicator into the phone's state text and count. abgleich_sicht checks its cases in a fixed
 * order: hidden, then paused, then checking, then the last cycle's payload. abgleich_fuers_telefon
 * reads only the view that results, so the phone can never report an outcome the footer has
 * withheld. The helpers read fields loosely: a field that is missing or has the wrong type counts
 * as empty or zero.
 */
#include "sync/abgleich_sicht.h"

#include "base/xml_zeichen.h"

namespace ovrel {
namespace {

// Counts an array field, giving 0 when the field is missing or not an array; a payload without
// "conflicts" therefore adds nothing.
std::uint64_t laenge(const nlohmann::json& daten, const char* name) {
  auto it = daten.find(name);
  return it != daten.end() && it->is_array() ? it->size() : 0;
}

bool positiv(const nlohmann::json& daten, const char* name) {
  auto it = daten.find(name);
  return it != daten.end() && it->is_number() && it->get<double>() > 0;
}

std::string text(const nlohmann::json& daten, const char* name) {
  auto it = daten.find(name);
  return it != daten.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

nlohmann::json abgleich_ziele(const Config& config) {
  nlohmann::json backups = nlohmann::json::array();
  for (const auto& b : config.backups) backups.push_back(utf8_ersetzt(b.native()));
  return {{"production", utf8_ersetzt(config.production)},
          {"dest_a", utf8_ersetzt(config.dest_a.native())},
          {"backups", std::move(backups)}};
}

nlohmann::json abgleich_sicht(const Config& config, bool projekt_offen, const std::optional<std::string>& ziel_problem,
                              const nlohmann::json& letzter) {
  // The indicator stays hidden unless at least one backup path is non-empty; an empty list, or a
  // list of empty paths, counts as no backup.
  bool backup = false;
  for (const auto& b : config.backups) backup = backup || !b.empty();
  if (!projekt_offen || !backup || !config.sync) return nullptr;
  if (ziel_problem) return {{"state", "paused"}, {"message", *ziel_problem}};
  if (!letzter.is_object() || text(letzter, "state").empty()) return {{"state", "checking"}};
  // A cycle under way is said as such, whatever it compares; its outcome
  // counts only for the destinations set now.
  if (text(letzter, "state") == "running") return letzter;
  auto ziele = letzter.find("destinations");
  // The whole destination object is compared. If the last cycle named backups [A] and the settings
  // now hold [A, B], the view is "checking" until a cycle covers both.
  if (ziele == letzter.end() || *ziele != abgleich_ziele(config)) return {{"state", "checking"}};
  return letzter;
}

TelefonAbgleich abgleich_fuers_telefon(const nlohmann::json& sicht) {
  if (!sicht.is_object()) return {"off", 0};
  const std::string zustand = text(sicht, "state");
  if (zustand == "checking" || zustand == "running") return {"running", 0};
  if (zustand == "ok") return {positiv(sicht, "waiting") ? "waiting" : "ok", 0};
  if (zustand == "conflict") return {"conflict", laenge(sicht, "conflicts")};
  // Card folders and conflicts add up: 2 folders not on a backup plus 1 conflict gives
  // {"incomplete", 3}.
  if (zustand == "incomplete") return {"incomplete", laenge(sicht, "incomplete") + laenge(sicht, "conflicts")};
  // Paused, nothing is compared: no conflict stands, and nothing is said in sync.
  if (zustand == "paused") return {"off", 0};
  // Reached for "error" and for any state not matched above.
  return {"error", 0};
}

}  // namespace ovrel
