// The card records of an AppState seen the way the tests ask about them, and
// set up the way a test needs them: the running sources, those waiting in one
// state, the folders' kinds, the name questions and the stored answers.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "app/app_state.h"

namespace ovrel::test {

// The sources with a card thread or waiting for the user (not for a drive).
inline std::set<std::filesystem::path> laufend(AppState& app) {
  std::set<std::filesystem::path> aus;
  for (const auto& [q, k] : app.karten.sperren()->karten)
    if (k.zustand != KartenZustand::wartet_auf_platte) aus.insert(q);
  return aus;
}

inline std::set<std::filesystem::path> wartend(AppState& app, KartenZustand zustand) {
  std::set<std::filesystem::path> aus;
  for (const auto& [q, k] : app.karten.sperren()->karten)
    if (k.zustand == zustand) aus.insert(q);
  return aus;
}

// Source → device key of the cards waiting for a name.
inline std::map<std::filesystem::path, std::string> namensfragen(AppState& app) {
  std::map<std::filesystem::path, std::string> aus;
  for (const auto& [q, k] : app.karten.sperren()->karten)
    if (k.zustand == KartenZustand::wartet_auf_namen) aus.emplace(q, k.namens_key);
  return aus;
}

// The kinds of the sources that are folders.
inline std::map<std::filesystem::path, Kartenquelle> arten(AppState& app) {
  std::map<std::filesystem::path, Kartenquelle> aus;
  for (const auto& [q, k] : app.karten.sperren()->karten)
    if (k.art != Kartenquelle::Laufwerk) aus.emplace(q, k.art);
  return aus;
}

// The stored new-files answers.
inline std::map<std::filesystem::path, bool> antworten(AppState& app) {
  std::map<std::filesystem::path, bool> aus;
  for (const auto& [q, k] : app.karten.sperren()->karten)
    if (k.nur_neue) aus.emplace(q, *k.nur_neue);
  return aus;
}

// Puts in (or replaces) the record of `quelle`.
inline void karte_setzen(AppState& app, const std::filesystem::path& quelle,
                         KartenZustand zustand = KartenZustand::laeuft, Kartenquelle art = Kartenquelle::Laufwerk,
                         std::string namens_key = {}) {
  app.karten.sperren()->karten.insert_or_assign(quelle, Karte{art, zustand, std::move(namens_key), std::nullopt});
}

// Stores a new-files answer for `quelle` (a running record when it has none).
inline void antwort_setzen(AppState& app, const std::filesystem::path& quelle, bool nur_neue) {
  app.karten.sperren()->karten[quelle].nur_neue = nur_neue;
}

}  // namespace ovrel::test
