// The `card` event: one tile's state and progress.
//
// The `volume` key is the display name of the source's drive (its label, else
// the folder's name). Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/ereignisse.h"
#include "platform/laufwerke.h"

namespace ovrel {

// The payload of a `card` event, keys in alphabetical order; a progress that
// is not finite becomes null.
nlohmann::json karten_daten(const std::string& id, const std::string& quelle,
                            const std::string& operator_name, std::uint32_t card_no,
                            std::string_view zustand, std::string_view meldung, double fortschritt,
                            const Laufwerke& lw = system_laufwerke());

// Sends the `card` event through `app`.
void karte_melden(Ereignisse& app, const std::string& id, const std::string& quelle,
                  const std::string& operator_name, std::uint32_t card_no, std::string_view zustand,
                  std::string_view meldung, double fortschritt);

}  // namespace ovrel
