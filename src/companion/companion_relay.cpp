/*
 * Runs the relay loop that keeps the phone's view of the desktop up to date. RelayLauf holds the
 * tiles, the backup-sync state and any sealed notification not yet sent. Each turn of laufen
 * registers with the relay when that is due, then waits up to a second for a message and hands it
 * to the verarbeiten overload for its kind. Changes set schmutzig_, and pushen seals the whole
 * state and posts it as an "event". letzter_push_ limits pushes to one per five seconds unless a
 * case resets it, and companion_relay turns any exception into one reported line.
 */
#include "companion/companion_relay.h"

#include <optional>

#include "companion/companion_zustand.h"
#include "companion/relay_post.h"
#include "companion/verschluesseln.h"

namespace ovrel {
namespace {

using namespace std::chrono_literals;
using Zeitpunkt = std::chrono::steady_clock::time_point;

constexpr auto push_abstand = 5s;
// Registration is repeated once a day.
constexpr auto anmelde_abstand = std::chrono::seconds(86'400);
// The loop wakes at least every second so held-back changes and a due registration are not left
// waiting for a message.
constexpr auto warte_schritt = 1s;

class SystemRelayUhr final : public RelayUhr {
 public:
  std::chrono::steady_clock::time_point jetzt() override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point utc() override { return std::chrono::system_clock::now(); }
};

class RelayLauf {
 public:
  // letzter_push_ starts five seconds in the past and schmutzig_ starts true, so the start state
  // is pushed on the first timeout or first message.
  RelayLauf(RelayStart start, RelayUhr& uhr, Zufall& zufall)
      : start_(std::move(start)),
        uhr_(uhr),
        zufall_(zufall),
        kacheln_(std::move(start_.stand.kacheln)),
        abgleich_(std::move(start_.stand.abgleich)),
        letzter_push_(uhr.jetzt() - push_abstand) {}

  void laufen(CompanionEingang& eingang) {
    for (;;) {
      anmelden_wenn_faellig();
      Empfangen e = eingang.warten_bis(uhr_.jetzt() + warte_schritt);
      if (std::holds_alternative<Geschlossen>(e)) return;
      if (std::holds_alternative<Zeitablauf>(e)) {
        // Only a pending change leads to a push on a timeout, and that push is still held to the
        // five-second spacing.
        if (schmutzig_) push_wenn_faellig();
        continue;
      }
      auto& nachricht = std::get<CompanionNachricht>(e);
      std::visit([this](auto& inhalt) { verarbeiten(inhalt); }, nachricht.inhalt);
    }
  }

 private:
  void anmelden_wenn_faellig() {
    Zeitpunkt jetzt = uhr_.jetzt();
    // With no registration yet, this registers at once. The time is stamped before the post, so a
    // failed registration is tried again only after a day.
    if (letzte_anmeldung_ && jetzt - *letzte_anmeldung_ < anmelde_abstand) return;
    letzte_anmeldung_ = jetzt;
    nlohmann::json body = {{"mac", start_.kopplung.mac_id}, {"secret", start_.kopplung.secret}};
    auto antwort = relay_post(start_.endpunkt, "register", start_.kopplung.secret, std::move(body));
    if (!antwort) melden("Companion: Anmeldung beim Relay: " + antwort.error());
  }

  void verarbeiten(CompanionNachricht::Karte& karte) {
    kachel_einordnen(kacheln_, std::move(karte.kachel));
    // A final tile pushes at once. For example, two seconds after the last push a final tile is
    // sent now, while a tile that is not final waits for a later timeout at five seconds.
    if (karte.endgueltig) letzter_push_ = uhr_.jetzt() - push_abstand;
    push_wenn_faellig();
  }

  void verarbeiten(CompanionNachricht::Mitteilung& m) {
    nlohmann::json objekt = {{"body", std::move(m.body)}, {"title", std::move(m.title)}};
    // The notification is sealed on its own as {"body","title"}, and it replaces any earlier one
    // not yet sent. It is pushed at once, with no regard to the five-second spacing.
    auto versiegelt = verschluesseln(start_.kopplung.key, kompakter_json_text(objekt), zufall_);
    if (versiegelt) {
      mitteilung_ = std::move(*versiegelt);
    } else {
      senden_gescheitert(versiegelt.error());
    }
    schmutzig_ = true;
    pushen();
  }

  // The same state again changes nothing the phone shows: no push for it.
  void verarbeiten(CompanionNachricht::Abgleich& a) {
    if (a.wert == abgleich_) return;
    abgleich_ = std::move(a.wert);
    push_wenn_faellig();
  }

  // The window's history: the phone gets it with the next message, or within
  // the second when none follows. A project opening sends the backup sync's
  // state right after it, and a push between the two would show the project
  // without its tiles.
  void verarbeiten(CompanionNachricht::Verlauf& v) {
    // This does not push. Resetting letzter_push_ lets the next push_wenn_faellig, or the next
    // timeout, send the history at once.
    verlauf_einsetzen(kacheln_, std::move(v.kacheln), v.endzustaende);
    letzter_push_ = uhr_.jetzt() - push_abstand;
    schmutzig_ = true;
  }

  // The program ends: the phone learns it at once, with the tiles as they are.
  void verarbeiten(CompanionNachricht::Ende& ende) {
    online_ = false;
    pushen();
    // The promise is set after the push attempt whatever its result, so a waiter can go on once
    // the offline state has been tried.
    if (ende.gepusht) ende.gepusht->set_value();
  }

  void push_wenn_faellig() {
    // A change is marked before the spacing check, so one that is held back is still sent on a
    // later timeout.
    schmutzig_ = true;
    if (uhr_.jetzt() - letzter_push_ >= push_abstand) pushen();
  }

  void pushen() {
    // The production name is asked for on every push. It is "" when no callback was given.
    std::string produktion = start_.produktion ? start_.produktion() : std::string();
    nlohmann::json zustand = companion_zustand({start_.kopplung.mac_id, start_.geraetename, std::move(produktion),
                                                abgleich_, kacheln_fuer_push(kacheln_), uhr_.utc(), online_});
    // This takes the pending notification and leaves mitteilung_ empty. The "push" field is ""
    // when there is none.
    std::string push = std::exchange(mitteilung_, std::string());
    auto versiegelt = verschluesseln(start_.kopplung.key, kompakter_json_text(zustand), zufall_);
    // On a sealing failure schmutzig_ stays true, so a later timeout tries again.
    if (!versiegelt) {
      senden_gescheitert(versiegelt.error());
    } else {
      nlohmann::json body = {{"mac", start_.kopplung.mac_id}, {"push", push}, {"state", *versiegelt}};
      auto antwort = relay_post(start_.endpunkt, "event", start_.kopplung.secret, std::move(body));
      if (antwort) {
        schmutzig_ = false;
        // After a failure, the first push that works reports the recovery once.
        if (sende_fehler_) melden("Companion: Senden: the relay takes the state again");
        sende_fehler_.reset();
      } else {
        // The notification it carried goes with the next push instead.
        if (mitteilung_.empty()) mitteilung_ = std::move(push);
        senden_gescheitert(antwort.error());
      }
    }
    // The time is stamped after every attempt, successful or not, so a failing relay is tried at
    // most every five seconds by the throttled paths.
    letzter_push_ = uhr_.jetzt();
  }

  // A relay that keeps failing is told once, and again only when its error changes.
  void senden_gescheitert(const std::string& fehler) {
    // An empty optional never equals a text, so the first failure is always reported.
    if (sende_fehler_ == fehler) return;
    sende_fehler_ = fehler;
    melden("Companion: Senden: " + fehler);
  }

  void melden(const std::string& zeile) {
    if (start_.fehler_melden) start_.fehler_melden(zeile);
  }

  RelayStart start_;
  RelayUhr& uhr_;
  Zufall& zufall_;
  KachelMap kacheln_;
  nlohmann::json abgleich_;
  std::string mitteilung_;
  bool schmutzig_ = true;
  bool online_ = true;
  Zeitpunkt letzter_push_;
  std::optional<Zeitpunkt> letzte_anmeldung_;
  std::optional<std::string> sende_fehler_;  // the push's failure last told; none while pushes work
};

}  // namespace

RelayUhr& system_relay_uhr() {
  // A function-local static: one clock, built once and thread-safe under C++11.
  static SystemRelayUhr uhr;
  return uhr;
}

void companion_relay(RelayStart start, CompanionEingang& eingang, RelayUhr& uhr, Zufall& zufall) {
  // The callback is copied before `start` moves into RelayLauf, so the catch handlers can still
  // report.
  auto fehler_melden = start.fehler_melden;
  try {
    RelayLauf lauf(std::move(start), uhr, zufall);
    lauf.laufen(eingang);
  } catch (const std::exception& e) {
    if (fehler_melden) fehler_melden(std::string("Companion: ") + e.what());
  } catch (...) {
    if (fehler_melden) fehler_melden("Companion: the relay thread stopped");
  }
}

}  // namespace ovrel
