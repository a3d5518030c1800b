// The start's loading of the three stores into a new AppState.
//
// Creates the data folder when it is missing (a failure fails the start),
// removes temporary files that saves of an ended process left, then reads registry.json, config.json and log.json from it in that
// order and writes none of them (the program's own start reads log.json
// while its window opens: `stores_laden_log_spaeter`). A missing, unreadable or invalid file gives
// an empty registry, the default settings or an empty card log; an unusable
// file (not a missing one) is marked to be moved aside before its next save,
// with a line to the diagnostics. Runs once, before any other thread uses the
// state (but for the card log's late load, which only its lock guards).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/app_state.h"

namespace ovrel {

// Stores the open production's settings in the project list; runs once on
// the loaded Config, after the repairs. The project-list operation of that
// name provides it.
using ProjektUebernehmen = std::function<void(Config&)>;

// The stores read from the data folder, which exists: the program creates
// and locks it first (`datenordner_anlegen`). With the given
// `projekt_uebernehmen` (tests pass their own), or the project list's own.
std::shared_ptr<AppState> stores_laden(const std::filesystem::path& datenordner, const Umgebung& umgebung,
                                       const ProjektUebernehmen& projekt_uebernehmen);
std::shared_ptr<AppState> stores_laden(const std::filesystem::path& datenordner, const Umgebung& umgebung);

// The program's start: the same with the card log left loading (its entries
// held back, so whoever locks them waits), for `log_nachladen` on a thread of
// its own while the window opens.
std::shared_ptr<AppState> stores_laden_log_spaeter(const std::filesystem::path& datenordner,
                                                   const Umgebung& umgebung);
// Reads log.json into the entries and lets every waiting thread on; an
// unusable file adds its line to `beiseite_gelegt` as at start.
void log_nachladen(AppState& app);

// `datenordner_anlegen`, then `stores_laden`, with the given `projekt_uebernehmen`.
std::expected<std::shared_ptr<AppState>, std::string> einrichten(const std::filesystem::path& datenordner,
                                                                 const Umgebung& umgebung,
                                                                 const ProjektUebernehmen& projekt_uebernehmen);

// The start as the program runs it: with the project list's own
// `projekt_uebernehmen`.
std::expected<std::shared_ptr<AppState>, std::string> einrichten(const std::filesystem::path& datenordner,
                                                                 const Umgebung& umgebung);

// Creates the data folder owner-only (an existing one becomes owner-only),
// and missing folders above it.
std::expected<void, std::string> datenordner_anlegen(const std::filesystem::path& ordner, Dateisystem& ablage);

// The loaders one by one; each gives the fallback when its file can't be used.
// With `hinweise`, an unusable file adds the window's line for it: "{file}
// couldn't be read ({why}) – ovrel started with {fallback}; the file is kept
// as {name it is moved to before the next save}".
Registry registry_laden(const std::filesystem::path& datei, Dateisystem& ablage,
                        std::vector<std::string>* hinweise = nullptr);
Config config_laden(const std::filesystem::path& datei, Dateisystem& ablage,
                    std::vector<std::string>* hinweise = nullptr);
// Running entries come back as errors with unterbrochen_meldung. An entry of
// log.json or its journal with a field that can't be read keeps the rest
// (entry_lesen): the file is kept as it was before its next write, and
// `hinweise` gets the line that tells what wasn't read and where the
// original is kept (log/ungelesen_hinweis.h).
std::vector<Entry> eintraege_laden(const std::filesystem::path& datei, Dateisystem& ablage,
                                   std::vector<std::string>* hinweise = nullptr);

}  // namespace ovrel
