// A message to the companion relay thread: a card tile, a notification,
// the backup-sync state, or the program's end. It owns its contents and moves into the queue.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace ovrel {

struct CompanionNachricht {
  // One card tile (`Kachel`: id, volume, kameramann, karte, zustand, meldung,
  // fortschritt, zeit); `endgueltig` is false only while the card is read or
  // copied, and a final tile is pushed at once.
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

  // The program ends: a last state says it is offline; `gepusht` is set once
  // that push returned (whatever its outcome).
  struct Ende {
    std::shared_ptr<std::promise<void>> gepusht;
  };

  std::variant<Karte, Mitteilung, Abgleich, Ende> inhalt;
};

}  // namespace ovrel
