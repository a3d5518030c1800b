// The `card` event: one tile's state and progress.
//
// The drive's display name comes from a resolver the application installs
// once at start (`laufwerk_namen_setzen`); until then the last component of
// the source path is shown. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/ereignisse.h"

namespace ovrel {

// Gives the display name of the drive holding a path.
using LaufwerkNamen = std::function<std::string(const std::string& pfad)>;

// Installs the resolver used for the `volume` key; an empty one restores the
// fallback.
void laufwerk_namen_setzen(LaufwerkNamen namen);

// The display name of the drive of `pfad` as the `card` event shows it.
std::string laufwerk_anzeige(const std::string& pfad);

// The payload of a `card` event, keys in alphabetical order; a progress that
// is not finite becomes null.
nlohmann::json karten_daten(const std::string& id, const std::string& quelle,
                            const std::string& operator_name, std::uint32_t card_no,
                            std::string_view zustand, std::string_view meldung, double fortschritt);

// Sends the `card` event through `app`.
void karte_melden(Ereignisse& app, const std::string& id, const std::string& quelle,
                  const std::string& operator_name, std::uint32_t card_no, std::string_view zustand,
                  std::string_view meldung, double fortschritt);

}  // namespace ovrel
