// The start's loading of the three stores into a new AppState.
//
// Creates the data folder when it is missing (a failure fails the start), then
// reads registry.json, config.json and log.json from it in that
// order and writes none of them. A missing, unreadable or invalid file gives
// an empty registry, the default settings or an empty card log; an unusable
// file (not a missing one) is marked to be moved aside before its next save,
// with a line to the diagnostics. Runs once, before any other thread uses the state.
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

// The start with the given `projekt_uebernehmen` (tests pass their own).
std::expected<std::shared_ptr<AppState>, std::string> einrichten(const std::filesystem::path& datenordner,
                                                                 const Umgebung& umgebung,
                                                                 const ProjektUebernehmen& projekt_uebernehmen);

// The start as the program runs it: with the project list's own
// `projekt_uebernehmen`.
std::expected<std::shared_ptr<AppState>, std::string> einrichten(const std::filesystem::path& datenordner,
                                                                 const Umgebung& umgebung);

// The loaders one by one; each gives the fallback when its file can't be used.
Registry registry_laden(const std::filesystem::path& datei, Dateisystem& ablage);
Config config_laden(const std::filesystem::path& datei, Dateisystem& ablage);
// Running entries come back as errors with unterbrochen_meldung.
std::vector<Entry> eintraege_laden(const std::filesystem::path& datei, Dateisystem& ablage);

}  // namespace ovrel
