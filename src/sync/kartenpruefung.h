// The result of the drive check for one card folder (or for one folder the
// search couldn't read), and its JSON form in the `check` event (every name
// in it with control characters shown as "\xNN"). Plain
// values; thread-safe to read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ovrel {

struct Kartenpruefung {
  std::string ordner;                // the folder as shown to the user
  std::uint64_t dateien = 0;         // entries of the reference list
  std::uint64_t ok = 0;              // found with the recorded size and XXH3-64
  std::vector<std::string> fehlend;  // reference paths without a file
  std::vector<std::string> abweichend;  // other size, other XXH3-64, or no regular file
  // Reference paths whose file is there but couldn't be read (its status or
  // its content) on a drive that is still there: nothing was proven of them,
  // changed or unchanged.
  std::vector<std::string> unlesbar;
  // Files the reference doesn't name, but for the card flow's documents and
  // those in `unaufnehmbar`.
  std::vector<std::string> neu;
  // Files the reference doesn't name whose names ASC MHL can't hold, as
  // shown (not in the event: its `hinweis` names them, on one line).
  std::vector<std::string> unaufnehmbar;
  std::optional<std::string> fehler;   // why the folder couldn't be checked
  std::optional<std::string> hinweis;  // the history couldn't be updated, names the ASC MHL can't hold
  bool historie_fehlt = false;         // the check couldn't be recorded in its history (not in the event)
  // Some file's reads may have come from a cache, not from its medium (not
  // in the event: its `hinweis` says so).
  bool aus_cache = false;
  // The drive the folder was read on, as the user knows it: its label (or
  // mount folder's name) and its file system's identity, "SHUTTLE (UUID
  // …)"; empty when it can't be told.
  std::string laufwerk;
  // That file system's identity as platform/laufwerke.h gives it ("uuid:…");
  // what a finding keeps of its drive (not in the event).
  std::string laufwerk_id;
  // The folder's drive went away before every file was compared: nothing
  // the check found in it counts, `fehler` says so (not in the event).
  bool nicht_gelesen = false;

  // Files the check found missing, changed or unreadable: a finding on the
  // card's copy. None where the folder wasn't read to its end.
  bool hat_befund() const {
    return !nicht_gelesen && (!fehlend.empty() || !abweichend.empty() || !unlesbar.empty());
  }
  // `fehler` set, or something missing, changed or unreadable; new files alone are none.
  bool hat_probleme() const { return fehler || !fehlend.empty() || !abweichend.empty() || !unlesbar.empty(); }
};

// All ten keys; `fehler`, `hinweis` and `laufwerk` null when not set.
nlohmann::json kartenpruefung_json(const Kartenpruefung& k);

}  // namespace ovrel
