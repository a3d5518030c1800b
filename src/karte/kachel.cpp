/*
 * Builds the companion link's tile objects. kachel copies a `card` payload's members under the
 * link's names, with defaults for missing members, and stamps the time. kachel_fuer_link adds the
 * private "_fingerprint" and "_grund". verlauf_kachel derives a tile from a card-log entry. Its
 * state and message come from the entry's status, its Kartenstand and its warning, and a
 * drive-check finding overrides them all.
 */
#include "karte/kachel.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "base/anzahl_text.h"
#include "base/groesse_text.h"
#include "karte/karte_melden.h"
#include "log/jetzt_text.h"
#include "log/kartenstand.h"

namespace ovrel {

bool zustand_endgueltig(std::string_view zustand) {
  auto z = zustand_aus_text(zustand);
  // A text naming no known state, such as an empty one, counts as final.
  return !z || zustand_endgueltig(*z);
}

nlohmann::json kachel(const nlohmann::json& karte, std::chrono::system_clock::time_point zeit) {
  nlohmann::json k = nlohmann::json::object();
  // A missing progress becomes JSON null. Other missing members become empty text, or card 0.
  k["fortschritt"] = karte.value("progress", nlohmann::json());
  k["id"] = karte.value("id", "");
  k["kameramann"] = karte.value("operator", "");
  k["karte"] = karte.value("card_no", 0u);
  k["meldung"] = karte.value("message", "");
  k["volume"] = karte.value("volume", "");
  // Floored to whole seconds, so 12:00:05.9 becomes "…T12:00:05Z".
  k["zeit"] = fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", std::chrono::floor<std::chrono::seconds>(zeit));
  k["zustand"] = karte.value("state", "");
  return k;
}

nlohmann::json kachel_fuer_link(const nlohmann::json& karte, std::chrono::system_clock::time_point zeit) {
  nlohmann::json k = kachel(karte, zeit);
  const std::string fingerprint = karte.value("fingerprint", "");
  // An empty or missing fingerprint falls back to the id.
  k["_fingerprint"] = fingerprint.empty() ? karte.value("id", "") : fingerprint;
  if (const std::string grund = karte.value("reason", ""); !grund.empty()) k["_grund"] = grund;
  return k;
}

nlohmann::json verlauf_kachel(const Entry& e) {
  const Kartenstand stand = kartenstand(e);
  // An entry read only in part is no finished card, whatever its status says.
  const bool fertig = e.status.art == Kartenstatus::Art::Verifiziert && stand.art != Kartenstand::Art::TeilsGelesen;
  // Either a backup list or a set dest_b counts as a backup.
  const bool backup = !e.backups.empty() || !e.dest_b.empty();
  Kachelzustand zustand = fertig ? (backup ? Kachelzustand::done : Kachelzustand::single) : Kachelzustand::error;
  // A finished run shows its files, size and end time. Otherwise the message is the partly-read
  // text if there is one, else the status's error message, else "Error".
  std::string meldung =
      fertig ? fmt::format("{} \u00b7 {} \u00b7 {}", anzahl_text(e.files, "file"), groesse_text(e.bytes), e.finished)
      : stand.art == Kartenstand::Art::TeilsGelesen ? stand.text
      : (e.status.art == Kartenstatus::Art::Fehler ? e.status.meldung : std::string("Error"));
  std::string grund;
  // The end time is preferred; a run with none uses its start.
  std::string zeit_text = e.finished.empty() ? e.started : e.finished;
  // A finding overrides even a verified run. The first finding's check time replaces the run's
  // time only when it parses.
  if (stand.art == Kartenstand::Art::Beanstandet) {
    zustand = Kachelzustand::error;
    grund = kachelgrund::geprueft;
    meldung = stand.text;
    if (!stand.befunde.empty() && zeit_lesen(stand.befunde.front().geprueft)) zeit_text = stand.befunde.front().geprueft;
  } else if (fertig && !e.warnung.empty()) {
    zustand = Kachelzustand::warn;
    if (stand.art == Kartenstand::Art::NichtAufMedium)
      grund = kachelgrund::cache;
    else if (e.warnung.starts_with("verified \u2013 not in the ASC MHL"))
      grund = kachelgrund::ausgelassen;
    // Alone on the tile, the warning begins as a sentence does, as the window shows it.
    meldung = e.warnung;
    // Only ASCII a–z is raised, so "verified – not …" becomes "Verified – not …".
    if (meldung[0] >= 'a' && meldung[0] <= 'z') meldung[0] = static_cast<char>(meldung[0] - 'a' + 'A');
  }
  nlohmann::json k = nlohmann::json::object();
  // A history tile always carries progress 1.
  k["fortschritt"] = 1.0;
  k["id"] = verlauf_kachel_id(e);
  k["kameramann"] = e.kameramann;
  k["karte"] = e.card_no;
  k["meldung"] = meldung;
  k["volume"] = e.device;
  // The time is left out when neither it nor its fallback parses.
  if (auto wann = zeit_lesen(zeit_text)) k["zeit"] = utc_text(*wann);
  k["zustand"] = zustand_text(zustand);
  k["_fingerprint"] = e.fingerprint;
  if (!grund.empty()) k["_grund"] = grund;
  return k;
}

}  // namespace ovrel
