// Operations on the card log: saving log.json, storing a run, and the small
// questions asked of entries (backups, result text, a production's entries).
//
// `log_speichern`'s caller holds the log lock of the shared state. The other
// functions take no lock and work on what they get.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "log/entry.h"
#include "platform/dateien.h"

namespace ovrel {

// The message that replaces a run found still running at start.
inline constexpr std::string_view unterbrochen_meldung =
    "Interrupted \u2013 ovrel was closed during the copy. Insert the card again to resume.";

// Saves the whole list as `ziel` through its temporary file. Never fails
// towards the caller (one line to the diagnostics, base/meldung.h).
void log_speichern(const std::vector<Entry>& entries, const std::filesystem::path& ziel, Dateisystem& ablage);

// Same run: production, fingerprint and started equal byte for byte.
bool gleicher_lauf(const Entry& a, const Entry& b);

Entry eintrag_kopieren(const Entry& e);
// Copies of the entries whose production equals `production` exactly, in log order.
std::vector<Entry> eintraege_der_produktion(const std::vector<Entry>& entries, std::string_view production);
// backups when not empty, else dest_b alone when not empty, else nothing.
std::vector<std::string> sicherungen_von(const Entry& e);
// "Running", "Saved and verified", "Saved and verified – no backup" or "Error: {m}".
std::string ergebnis_text(const Entry& e);

}  // namespace ovrel
