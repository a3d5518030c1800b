// What the relay thread keeps and pushes: the newest tile of every card id
// and the state object `CompanionZustand` built from it. Pure; the map
// belongs to the relay thread alone.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace ovrel {

// Tiles by id, in byte order of the ids.
using KachelMap = std::map<std::string, nlohmann::json>;

// What the phone was last told of the desktop: every card's newest tile and
// the backup-sync state (abgleich_wert's form; "off" until a cycle says
// otherwise). A link started in place of another begins from it, so a
// restart of the link (a settings save) loses nothing the phone showed.
struct CompanionStand {
  KachelMap kacheln;
  nlohmann::json abgleich = {{"aus", nlohmann::json::object()}};
};

// Puts `kachel` under its id (its member "id" when that is text, else ""),
// replacing a tile with the same id. A tile whose id does not begin with
// "vol:" first removes every "vol:" tile with an equal member "volume".
void kachel_einordnen(KachelMap& kacheln, nlohmann::json kachel);

// At most 40 tiles, those with a text "zeit" first, newest first; equal
// keys keep id order.
nlohmann::json kacheln_fuer_push(const KachelMap& kacheln);

struct ZustandsWerte {
  std::string mac_id;
  std::string name;
  std::string produktion;
  nlohmann::json abgleich;
  nlohmann::json kacheln;
  std::chrono::system_clock::time_point jetzt;
  bool online = true;  // false in the last state of a program that ends
};

// The state object: abgleich, aktualisiert, id, kacheln, name, online, produktion.
nlohmann::json companion_zustand(ZustandsWerte werte);

}  // namespace ovrel
