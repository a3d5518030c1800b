// A message to the companion relay thread: a card tile, a notification,
// the backup-sync state, the window's history, or the program's end. It owns its contents and moves into the queue.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace ovrel {

struct CompanionNachricht {
  // One card tile (`Kachel`: id, volume, kameramann, karte, zustand, meldung,
  // fortschritt, zeit, and the desktop's own members of kachel_einordnen);
  // `endgueltig` is false only while the card is read or copied, and a final
  // tile is pushed at once.
  struct Karte {
    nlohmann::json kachel;
    bool endgueltig = false;
  };
  // A notification the program raised.
  struct Mitteilung {
    std::string title;
    std::string body;
  };
  // The backup-sync state as abgleich_wert builds it.
  struct Abgleich {
    nlohmann::json wert;
  };
  // The window's history now (the program started, a project opened): its
  // tiles from the card log (ids "log:…"), each with the time of its run.
  // They take the place of every history tile and every tile in one of
  // `endzustaende` (the window clears those as it loads its history); tiles
  // of cards still under way stay. Pushed with the next message, or within
  // the second.
  struct Verlauf {
    std::vector<nlohmann::json> kacheln;
    std::vector<std::string> endzustaende;
  };

  // The program ends: a last state says it is offline; `gepusht` is set once
  // that push returned (whatever its outcome).
  struct Ende {
    std::shared_ptr<std::promise<void>> gepusht;
  };

  std::variant<Karte, Mitteilung, Abgleich, Verlauf, Ende> inhalt;
};

}  // namespace ovrel
