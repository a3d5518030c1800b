// The one shared application state. Each member sits behind its own mutex;
// hold a mutex only while reading, copying or replacing its member (and, for
// the stores, while saving its file), never while waiting for the user.
// Lock order where two are held: warten_auf_projekt before laufend, that
// before config, config before entries. The mutexes are not re-entrant.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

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

  std::mutex config_mutex;
  Config config;

  std::mutex registry_mutex;
  Registry registry;

  std::mutex entries_mutex;  // the log lock
  std::vector<Entry> entries;  // stored order, newest last

  std::mutex laufend_mutex;
  std::set<std::filesystem::path> laufend;  // card sources that have a card thread

  std::mutex warten_mutex;
  std::set<std::filesystem::path> warten_auf_projekt;  // sources waiting for an open, confirmed project

  std::filesystem::path config_pfad() const { return datenordner / "config.json"; }
  std::filesystem::path registry_pfad() const { return datenordner / "registry.json"; }
  std::filesystem::path log_pfad() const { return datenordner / "log.json"; }
};

}  // namespace ovrel
