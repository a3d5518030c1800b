// The `card` event: one tile's state and progress.
//
// The `volume` key is the display name of the source's drive (its label, else
// the folder's name), read once per card into its `Kartenkopf`. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/ereignisse.h"
#include "karte/kachelzustand.h"
#include "platform/laufwerke.h"

namespace ovrel {

// What every `card` event of one card carries besides its state.
struct Kartenkopf {
  std::string id;
  std::string volume;  // the drive's display name
  std::string operator_name;
  std::uint32_t card_no = 0;
};

// The head of the card at `quelle`: its drive's display name is read here.
Kartenkopf kartenkopf(const std::string& id, const std::string& quelle, const std::string& operator_name,
                      std::uint32_t card_no, const Laufwerke& lw);

// The payload of a `card` event, keys in alphabetical order; a progress that
// is not finite becomes null.
nlohmann::json karten_daten(const Kartenkopf& kopf, Kachelzustand zustand, std::string_view meldung,
                            double fortschritt);

// Sends the `card` event through `app`.
void karte_melden(Ereignisse& app, const Kartenkopf& kopf, Kachelzustand zustand, std::string_view meldung,
                  double fortschritt);

}  // namespace ovrel
