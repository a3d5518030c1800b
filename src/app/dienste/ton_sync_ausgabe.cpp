#include "app/dienste/ton_sync_ausgabe.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace ovrel {

bool karte_kommt(const Kartenbestand& karten) {
  return std::ranges::any_of(karten.karten, [](const auto& eintrag) {
    const KartenZustand z = eintrag.second.zustand;
    return z == KartenZustand::laeuft || z == KartenZustand::wartet_auf_wahl || z == KartenZustand::wartet_auf_namen;
  });
}

TonSyncDienst::Ausgabe ton_sync_ausgabe(const std::shared_ptr<AppState>& app, Ereignisse& ereignisse) {
  TonSyncDienst::Ausgabe a;
  // The service outlives the state: once the state is gone, what it holds is dropped.
  std::weak_ptr<AppState> schwach = app;
  a.melden = [schwach, &ereignisse](const std::string& zeile) {
    if (schwach.lock()) ereignisse.senden("notice", nlohmann::json{{"message", zeile}});
  };
  a.lage = [schwach] {
    const std::shared_ptr<AppState> app = schwach.lock();
    if (!app) return TonSyncDienst::Kartenlage{};  // all quiet: they go, untold, after the longest wait
    return TonSyncDienst::Kartenlage{karte_kommt(*app->karten.sperren()), app->laufwerke_durchgaenge.load()};
  };
  return a;
}

}  // namespace ovrel
