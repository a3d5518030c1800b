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

TonSyncDienst::Ausgabe ton_sync_ausgabe(std::shared_ptr<AppState> app, Ereignisse& ereignisse) {
  TonSyncDienst::Ausgabe a;
  a.melden = [&ereignisse](const std::string& zeile) {
    ereignisse.senden("notice", nlohmann::json{{"message", zeile}});
  };
  a.lage = [app = std::move(app)] {
    return TonSyncDienst::Kartenlage{karte_kommt(*app->karten.sperren()), app->laufwerke_durchgaenge.load()};
  };
  return a;
}

}  // namespace ovrel
