/*
 * Throttles and formats one card's progress reports. Both reporting functions pass through
 * melden_faellig, which stamps letzte_meldung and lets at most one report through every 150 ms.
 * fortschritt_beginnen backdates that stamp by a second, so the first call reports at once. Byte
 * progress adds speed and time left through fortschritt_text. Clip progress switches from the read
 * count to the thumbnail count once bei_vorschauen holds. Exceptions from sending are swallowed.
 */
#include "karte/fortschritt.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/anzahl_text.h"
#include "base/groesse_text.h"
#include "karte/karte_melden.h"

namespace ovrel {
namespace {

// True, and the time stamped, when a report may go out now.
bool melden_faellig(Fortschritt& f) {
  auto jetzt = Uhr::now();
  // A clock reading before the stamp is refused too. The stamp is set even without `app`, so the
  // throttling continues when nothing is sent.
  if (jetzt < f.letzte_meldung || jetzt - f.letzte_meldung < std::chrono::milliseconds(150)) return false;
  f.letzte_meldung = jetzt;
  return f.app != nullptr;
}

// True once the metadata is read and thumbnails are being made.
bool bei_vorschauen(const ClipsStand& stand) { return stand.gelesen >= stand.posten && stand.vorschauen_gesamt > 0; }

}  // namespace

Fortschritt fortschritt_beginnen(Ereignisse& app, std::string beschriftung, Kartenkopf kopf) {
  Fortschritt f;
  f.beginn = Uhr::now();
  f.letzte_meldung = f.beginn - std::chrono::seconds(1);
  f.beschriftung = std::move(beschriftung);
  f.app = &app;
  f.kopf = std::move(kopf);
  return f;
}

std::string restzeit_text(std::uint64_t minuten) {
  // Zero or one minute both show as under a minute.
  if (minuten <= 1) return "< 1 min left";
  if (minuten < 60) return fmt::format("{} min left", minuten);
  // 125 minutes gives "2 h 05 min left".
  return fmt::format("{} h {:02} min left", minuten / 60, minuten % 60);
}

std::string fortschritt_text(const std::string& beschriftung, std::uint64_t erledigt,
                             std::uint64_t gesamt, double sekunden) {
  // Before 3 s, with nothing done, or once done, only the label shows, so 0 of 100 and 100 of 100
  // both give the bare label. This check also keeps `tempo` from being zero.
  if (!(erledigt > 0 && erledigt < gesamt && sekunden >= 3.0)) return beschriftung;
  double tempo = static_cast<double>(erledigt) / sekunden;
  // Example: 600 MB of 1,800 MB after 60 s is 10 MB/s. The remaining 1,200 MB then take 120 s,
  // which rounds up to 2 minutes, "2 min left".
  auto minuten = static_cast<std::uint64_t>(
      std::ceil(static_cast<double>(gesamt - erledigt) / tempo / 60.0));
  return fmt::format("{} · {}/s · {}", beschriftung,
                     groesse_text(static_cast<std::uint64_t>(tempo)), restzeit_text(minuten));
}

void fortschritt_melden(Fortschritt& f, std::uint64_t erledigt, std::uint64_t gesamt) {
  if (!melden_faellig(f)) return;
  // The elapsed time runs to the stamp just set, that is, to now.
  double sekunden = std::chrono::duration<double>(f.letzte_meldung - f.beginn).count();
  // A report that can't be sent is dropped; it never stops the copy.
  try {
    karte_melden(*f.app, f.kopf, Kachelzustand::copying, fortschritt_text(f.beschriftung, erledigt, gesamt, sekunden),
                 static_cast<double>(erledigt) / static_cast<double>(std::max<std::uint64_t>(gesamt, 1)));
  } catch (...) {
  }
}

std::string clips_text(const ClipsStand& stand) {
  // Before any thumbnails are under way, or when there are none to make, the read count shows.
  if (!bei_vorschauen(stand))
    return fmt::format("Reading clips \u2026 {} of {}", zahl_gruppiert(stand.gelesen), zahl_gruppiert(stand.posten));
  return fmt::format("Making thumbnails \u2026 {} of {}", zahl_gruppiert(stand.vorschauen),
                     zahl_gruppiert(stand.vorschauen_gesamt));
}

void clips_fortschritt_melden(Fortschritt& f, Kachelzustand zustand, const ClipsStand& stand) {
  if (!melden_faellig(f)) return;
  const bool vorschauen = bei_vorschauen(stand);
  const double erledigt = static_cast<double>(vorschauen ? stand.vorschauen : stand.gelesen);
  // Totals of 0 count as 1.
  const double gesamt = static_cast<double>(std::max<std::size_t>(vorschauen ? stand.vorschauen_gesamt : stand.posten, 1));
  const double anteil = erledigt / gesamt;
  try {
    // The share is capped at 0.99, so 200 of 200 thumbnails reports 0.99.
    karte_melden(*f.app, f.kopf, zustand, clips_text(stand), std::min(anteil, 0.99));
  } catch (...) {
  }
}

}  // namespace ovrel
