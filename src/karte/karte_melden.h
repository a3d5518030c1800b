// The `card` event: one tile's state and progress.
//
// The `volume` key is the display name of the source's drive (its label, else
// the folder's name), read once per card into its `Kartenkopf`. The `id` tells
// one card's tile apart from every other card's, also from a card of the same
// layout; the `fingerprint` key, once the card is read, names its layout (the
// runs of the card log that can be its). Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/ereignisse.h"
#include "karte/kachelzustand.h"
#include "log/entry.h"
#include "platform/laufwerke.h"

namespace ovrel {

// What every `card` event of one card carries besides its state.
struct Kartenkopf {
  std::string id;
  std::string volume;  // the drive's display name
  std::string operator_name;
  std::uint32_t card_no = 0;
  std::string fingerprint;  // empty until the card is read
};

// The head of the card at `quelle`: its drive's display name is read here.
Kartenkopf kartenkopf(const std::string& id, const std::string& quelle, const std::string& operator_name,
                      std::uint32_t card_no, const Laufwerke& lw);

// Why a tile is in its state, where the state alone would say more than is
// so: the `card` event's "reason", which the page labels the tile by. A
// reason belongs to its state: a later event in another state ends it.
namespace kachelgrund {
inline constexpr std::string_view cache = "cache";            // warn: copied, not verified on the medium
inline constexpr std::string_view ausgelassen = "left_out";   // warn: files left out of the ASC MHL
inline constexpr std::string_view kartenlog = "card_log";     // warn: verified, its card-log entry not saved
inline constexpr std::string_view laufwerk = "drive";         // error: waits for a destination drive
inline constexpr std::string_view namen = "names";            // error: names a destination can't tell apart
inline constexpr std::string_view entfernt = "removed";       // error: the card or a drive went during the copy
inline constexpr std::string_view geprueft = "check";         // error: a drive check found a copy changed or missing
}  // namespace kachelgrund

// A card's tile id once the card is read: "{fingerprint}-{nummer}", with the
// number of its record (app/karten.h), so two cards of one layout have two.
std::string karten_kachel_id(std::string_view fingerprint, std::uint64_t nummer);
// The tile id of a run the window shows from the card log alone (its history
// tile, ui/app.js.d/50-kacheln.js): "log:{fingerprint}{started}".
std::string verlauf_kachel_id(const Entry& e);

// The payload of a `card` event, keys in alphabetical order; a progress that
// is not finite becomes null; "reason" only when `grund` is not empty,
// "fingerprint" only when the head has one, "folder" (the card folder the
// tile shows in Files) only when `ordner` is not empty.
nlohmann::json karten_daten(const Kartenkopf& kopf, Kachelzustand zustand, std::string_view meldung,
                            double fortschritt, std::string_view grund = {}, std::string_view ordner = {});

// Sends the `card` event through `app`.
void karte_melden(Ereignisse& app, const Kartenkopf& kopf, Kachelzustand zustand, std::string_view meldung,
                  double fortschritt, std::string_view grund = {}, std::string_view ordner = {});

}  // namespace ovrel
