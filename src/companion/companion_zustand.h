// What the relay thread keeps and pushes: the newest tile of every card id
// and the state object `CompanionZustand` built from it. Pure; the map
// belongs to the relay thread alone.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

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
//
// Members whose key begins with "_" are the desktop's own and never pushed:
// "_fingerprint" (the card's layout) and "_grund" (the `card` event's
// reason). As in the window, a card's tile that comes for the first time,
// or with a drive check's finding ("_grund" "check"), takes the place of
// the history tiles ("log:…") of its fingerprint that show a failed or
// interrupted run ("error"); a finding's history tile stays beside it,
// unless a finding comes for the same operator and card number.
void kachel_einordnen(KachelMap& kacheln, nlohmann::json kachel);

// The window's history in place of the one before (CompanionNachricht::Verlauf).
void verlauf_einsetzen(KachelMap& kacheln, std::vector<nlohmann::json> verlauf,
                       const std::vector<std::string>& endzustaende);

// At most 40 tiles, those with a text "zeit" first, newest first; equal
// keys keep id order. The desktop's own members are left out.
nlohmann::json kacheln_fuer_push(const KachelMap& kacheln);
// The tiles of `kacheln` a push would take of them alone, in that order,
// with their own members.
std::vector<nlohmann::json> neueste_kacheln(std::vector<nlohmann::json> kacheln);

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
