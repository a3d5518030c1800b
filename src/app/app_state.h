// The one shared application state. Each member sits behind its own lock and
// is reachable only through it (`Geschuetzt`); hold a lock only while reading,
// copying or replacing its member (and, for the stores, while saving its
// file), never while waiting for the user.
// Lock order where two are held: warten_auf_projekt before laufend, that
// before config, config before entries. The locks are not re-entrant.
#pragma once

#include <filesystem>
#include <set>
#include <vector>

#include "base/geschuetzt.h"
#include "config/config.h"
#include "config/registry.h"
#include "log/entry.h"

namespace ovrel {

struct AppState {
  explicit AppState(std::filesystem::path ordner) : datenordner(std::move(ordner)) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // The application data folder; set once, never changed, read without a lock.
  const std::filesystem::path datenordner;

  Geschuetzt<Config> config;
  Geschuetzt<Registry> registry;
  Geschuetzt<std::vector<Entry>> entries;  // the card log, stored order, newest last
  Geschuetzt<std::set<std::filesystem::path>> laufend;  // card sources that have a card thread
  Geschuetzt<std::set<std::filesystem::path>> warten_auf_projekt;  // sources waiting for an open, confirmed project

  std::filesystem::path config_pfad() const { return datenordner / "config.json"; }
  std::filesystem::path registry_pfad() const { return datenordner / "registry.json"; }
  std::filesystem::path log_pfad() const { return datenordner / "log.json"; }
};

}  // namespace ovrel
