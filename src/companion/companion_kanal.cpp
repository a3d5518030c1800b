#include "companion/companion_kanal.h"

#include <mutex>

namespace ovrel {
namespace {

struct Slot {
  std::mutex mutex;
  std::shared_ptr<CompanionSchlange> schlange;
};

// Never destroyed: threads may still send while the process ends.
Slot& companion_kanal() {
  static Slot* slot = new Slot;
  return *slot;
}

void ersetzen(std::shared_ptr<CompanionSchlange> neu) {
  std::shared_ptr<CompanionSchlange> alt;
  {
    Slot& slot = companion_kanal();
    std::lock_guard lock(slot.mutex);
    alt = std::exchange(slot.schlange, std::move(neu));
    if (alt) alt->schliessen();
  }
}

}  // namespace

void companion_senden(CompanionNachricht nachricht) {
  Slot& slot = companion_kanal();
  std::lock_guard lock(slot.mutex);
  if (slot.schlange) slot.schlange->anhaengen(std::move(nachricht));
}

nlohmann::json abgleich_wert(std::string_view zustand, std::uint64_t anzahl) {
  nlohmann::json leer = nlohmann::json::object();
  if (zustand == "off") return {{"aus", leer}};
  if (zustand == "running" || zustand == "waiting") return {{"laeuft", leer}};
  if (zustand == "conflict" || zustand == "incomplete" || zustand == "error") return {{"konflikt", {{"_0", anzahl}}}};
  return {{"ok", leer}};
}

void abgleich_melden(std::string_view zustand, std::uint64_t anzahl) {
  companion_senden(CompanionNachricht{CompanionNachricht::Abgleich{abgleich_wert(zustand, anzahl)}});
}

void companion_abmelden(std::chrono::milliseconds frist) {
  auto gepusht = std::make_shared<std::promise<void>>();
  std::future<void> fertig = gepusht->get_future();
  {
    Slot& slot = companion_kanal();
    std::lock_guard lock(slot.mutex);
    if (!slot.schlange) return;
    slot.schlange->anhaengen(CompanionNachricht{CompanionNachricht::Ende{std::move(gepusht)}});
  }
  // A relay thread that has gone drops the message, and the promise with it.
  try {
    (void)fertig.wait_for(frist);
  } catch (const std::future_error&) {
  }
}

void companion_kanal_setzen(std::shared_ptr<CompanionSchlange> schlange) { ersetzen(std::move(schlange)); }

void companion_stoppen() { ersetzen(nullptr); }

bool companion_kanal_belegt() {
  Slot& slot = companion_kanal();
  std::lock_guard lock(slot.mutex);
  return slot.schlange != nullptr;
}

}  // namespace ovrel
