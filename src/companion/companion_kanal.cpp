#include "companion/companion_kanal.h"

#include <mutex>

namespace ovrel {
namespace {

struct Slot {
  std::mutex mutex;
  std::shared_ptr<CompanionSchlange> schlange;
  CompanionStand stand;  // every tile and sync state handed on, with or without a link
};

// Never destroyed: threads may still send while the process ends.
Slot& companion_kanal() {
  static Slot* slot = new Slot;
  return *slot;
}

CompanionStand ersetzen(std::shared_ptr<CompanionSchlange> neu) {
  Slot& slot = companion_kanal();
  std::lock_guard lock(slot.mutex);
  std::shared_ptr<CompanionSchlange> alt = std::exchange(slot.schlange, std::move(neu));
  if (alt) alt->schliessen();
  return slot.stand;
}

// The kept state takes in what `nachricht` changes of it.
void merken(CompanionStand& stand, const CompanionNachricht& nachricht) {
  if (const auto* karte = std::get_if<CompanionNachricht::Karte>(&nachricht.inhalt))
    kachel_einordnen(stand.kacheln, karte->kachel);
  else if (const auto* abgleich = std::get_if<CompanionNachricht::Abgleich>(&nachricht.inhalt))
    stand.abgleich = abgleich->wert;
  else if (const auto* verlauf = std::get_if<CompanionNachricht::Verlauf>(&nachricht.inhalt))
    verlauf_einsetzen(stand.kacheln, verlauf->kacheln, verlauf->endzustaende);
}

}  // namespace

void companion_senden(CompanionNachricht nachricht) {
  Slot& slot = companion_kanal();
  std::lock_guard lock(slot.mutex);
  // Kept with no link running too: a phone paired later is sent the whole state.
  try {
    merken(slot.stand, nachricht);
  } catch (...) {
    // What can't be kept still goes to the running link.
  }
  if (slot.schlange) slot.schlange->anhaengen(std::move(nachricht));
}

nlohmann::json abgleich_wert(std::string_view zustand, std::uint64_t anzahl) {
  nlohmann::json leer = nlohmann::json::object();
  // A cycle that failed kept nothing in step, and found no file that differs.
  if (zustand == "off" || zustand == "error") return {{"aus", leer}};
  if (zustand == "running" || zustand == "waiting") return {{"laeuft", leer}};
  if (zustand == "conflict" || zustand == "incomplete") return {{"konflikt", {{"_0", anzahl}}}};
  return {{"ok", leer}};
}

void abgleich_melden(std::string_view zustand, std::uint64_t anzahl) {
  companion_senden(CompanionNachricht{CompanionNachricht::Abgleich{abgleich_wert(zustand, anzahl)}});
}

void abgleich_aendern(std::string_view zustand, std::uint64_t anzahl) {
  nlohmann::json wert = abgleich_wert(zustand, anzahl);
  Slot& slot = companion_kanal();
  std::lock_guard lock(slot.mutex);
  if (slot.stand.abgleich == wert) return;
  slot.stand.abgleich = wert;
  if (slot.schlange) slot.schlange->anhaengen(CompanionNachricht{CompanionNachricht::Abgleich{std::move(wert)}});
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

CompanionStand companion_kanal_setzen(std::shared_ptr<CompanionSchlange> schlange) {
  return ersetzen(std::move(schlange));
}

void companion_stoppen() { (void)ersetzen(nullptr); }

void companion_stand_vergessen() {
  Slot& slot = companion_kanal();
  std::lock_guard lock(slot.mutex);
  slot.stand = CompanionStand{};
}

bool companion_kanal_belegt() {
  Slot& slot = companion_kanal();
  std::lock_guard lock(slot.mutex);
  return slot.schlange != nullptr;
}

}  // namespace ovrel
