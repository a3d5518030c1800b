#include "karte/fortschritt.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "karte/karte_melden.h"
#include "base/groesse_text.h"

namespace ovrel {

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
  if (minuten <= 1) return "< 1 min left";
  if (minuten < 60) return fmt::format("{} min left", minuten);
  return fmt::format("{} h {:02} min left", minuten / 60, minuten % 60);
}

std::string fortschritt_text(const std::string& beschriftung, std::uint64_t erledigt,
                             std::uint64_t gesamt, double sekunden) {
  if (!(erledigt > 0 && erledigt < gesamt && sekunden >= 3.0)) return beschriftung;
  double tempo = static_cast<double>(erledigt) / sekunden;
  auto minuten = static_cast<std::uint64_t>(
      std::ceil(static_cast<double>(gesamt - erledigt) / tempo / 60.0));
  return fmt::format("{} · {}/s · {}", beschriftung,
                     groesse_text(static_cast<std::uint64_t>(tempo)), restzeit_text(minuten));
}

void fortschritt_melden(Fortschritt& f, std::uint64_t erledigt, std::uint64_t gesamt) {
  auto jetzt = Uhr::now();
  if (jetzt < f.letzte_meldung || jetzt - f.letzte_meldung < std::chrono::milliseconds(150)) return;
  f.letzte_meldung = jetzt;
  if (!f.app) return;
  double sekunden = std::chrono::duration<double>(jetzt - f.beginn).count();
  // A report that can't be sent is dropped; it never stops the copy.
  try {
    karte_melden(*f.app, f.kopf, Kachelzustand::copying, fortschritt_text(f.beschriftung, erledigt, gesamt, sekunden),
                 static_cast<double>(erledigt) / static_cast<double>(std::max<std::uint64_t>(gesamt, 1)));
  } catch (...) {
  }
}

}  // namespace ovrel
