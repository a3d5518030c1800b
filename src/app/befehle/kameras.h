// The camera commands of the page on the shared registry, and its save.
//
// Each takes the registry lock briefly; registry_speichern takes it itself
// for the whole save, so callers must not hold it. Thread-safe.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "platform/laufwerke.h"

namespace ovrel {

struct KameraEintrag {
  std::string key;
  std::string label;       // the recognised label, or the key when there is none
  std::string kameramann;  // JSON "operator": the name
  bool audio = false;      // a sound recorder
  bool operator==(const KameraEintrag&) const = default;
};

// Every named device, sorted by name, then label (bytewise, stable).
std::vector<KameraEintrag> list_cameras(AppState& app);
// The list as the command's JSON result: [{"key":…,"label":…,"operator":…,"audio":…},…].
std::string kamera_liste_json(const std::vector<KameraEintrag>& liste);

// Sets the trimmed name of `key`, or forgets it when `name` is null or blank; then saves.
void update_camera(AppState& app, const std::string& key, const std::optional<std::string>& name);

// Runs the card flow for a source from its beginning (bound to the app handle
// and the state by the caller).
using KartenThread = std::function<void(const std::string& volume)>;

// Stores the trimmed name of `key` and saves, then runs `karten_thread(volume)`
// on a new detached thread and returns at once. A blank name gives
// "Please enter a name", a card at `volume` that doesn't wait for the name of
// `key` "{} is not waiting for a name"; either changes nothing.
std::expected<void, std::string> assign_operator(AppState& app, const std::string& key, const std::string& name,
                                                 const std::string& volume, const KartenThread& karten_thread);

// Writes the whole registry to datenordner/registry.json under the registry
// lock. A failed save leaves its reason in `AppState::registry_fehler` (the
// page's banner) and the change in memory, which the next save writes; a
// save that succeeds clears it.
void registry_speichern(AppState& app);

}  // namespace ovrel
