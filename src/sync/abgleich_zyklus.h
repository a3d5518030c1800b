// One cycle of the backup sync once it may run: a pass over every backup,
// the totals, and what the page, the user and the companion link are told.
//
// Runs on the caller's thread (the backup-sync thread); the callbacks must
// be callable from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/ereignisse.h"
#include "sync/sicherung_abgleichen.h"

namespace ovrel {

// The notifications of the last cycle that ran to its end: a notification
// goes out when its state begins or changes, not again every cycle it lasts.
// Used by the cycles of one thread only.
struct AbgleichGemeldet {
  std::vector<std::pair<std::string, std::string>> mitteilungen;  // title, body
};

struct AbgleichMelder {
  Ereignisse& ereignisse;
  // A desktop notification (title, body), as the settings allow.
  std::function<void(std::string_view, std::string_view)> mitteilen = [](auto, auto) {};
  // The cycle's state and number of conflicts for the companion link.
  std::function<void(std::string_view, std::uint64_t)> abgleich_melden = [](auto, auto) {};
  // Shared by the copies of one melder: the cycles of one thread.
  std::shared_ptr<AbgleichGemeldet> gemeldet = std::make_shared<AbgleichGemeldet>();
};

// The last name component of the folder that holds `sicherungsordner`
// (the backup entry itself for a one-level production name); empty for a
// drive root.
std::string sicherung_bezeichnung(const std::filesystem::path& sicherungsordner);

// Sends `sync` {"state": "running"}, passes over each backup in order and
// sends the outcome: "ok", "conflict" or "incomplete" with copied, waiting,
// the conflicts ("{label}: {path}": files that differ on a backup), the
// names, when there are any ("{label}: {path} – {why}": files not copied for
// a name the backup can't store or takes for another's) and the card folders
// not (wholly) on a
// backup ("incomplete": those that don't fit, then one the cycle stopped in);
// or "error" with the first failure's text. "incomplete" wins over
// "conflict". Copied files are announced with a `notice`, conflicts and card
// folders that don't fit with a notification each ("Backup incomplete", one
// line per card folder), each when it differs from the last cycle's that
// ran to its end. The companion link gets the phone's value of the outcome
// (companion/companion_kanal.h): "waiting" while files are held back,
// "incomplete" with the conflicts and card folders not on a backup, "error"
// with 1.
// A pass that stops because a card started ends the cycle with what was
// done so far, without notice or notification (`abbrechen`, asked before
// every copy), and as "incomplete" naming where it stopped: a cycle that
// didn't finish is never "ok", for the page or the phone. Files and the clock come from `umgebung`. Gives the last
// payload sent.
nlohmann::json abgleich_zyklus(const std::filesystem::path& quelle,
                               const std::vector<std::filesystem::path>& sicherungen,
                               const AbgleichMelder& melder, const Umgebung& umgebung,
                               const AbgleichAbbrechen& abbrechen = {});

}  // namespace ovrel
