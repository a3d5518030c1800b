#include "app/kartenfluss/ziele_tor.h"

#include <fmt/format.h>

#include "karte/ziele_pruefen.h"

namespace ovrel {

Schritt ziele_tor(KartenDurchgang& lauf) {
  const Laufwerke& lw = lauf.app.umgebung.lw();
  auto fehler = ziele_pruefen(lauf.config, lw, lauf.app.umgebung.fs());
  if (!fehler) return Schritt::weiter;
  const bool fehlt = !fehlende_ziele(lauf.config, lw, lauf.app.umgebung.fs()).empty();
  if (!fehlt && fremde_ziele(lauf.config, lw, lauf.app.umgebung.fs()).empty()) {
    lauf.melden(Kachelzustand::error, fmt::format("Settings: {}", *fehler));
    return Schritt::ende;
  }
  // From running to waiting in one step, so the watcher's restart always finds it.
  lauf.parken(KartenZustand::wartet_auf_platte);
  const char* hinweis = fehlt ? "Connect the drive; the card starts by itself."
                              : "The card starts by itself once the right drive is connected or you choose Use "
                                "this drive.";
  lauf.melden(Kachelzustand::error, fmt::format("Waiting \u2013 {}. {}", *fehler, hinweis), 0.0, kachelgrund::laufwerk);
  lauf.mitteilen(fehlt ? "Drive missing" : "Wrong drive", fmt::format("{} waits: {}", lauf.volume, *fehler));
  return Schritt::parken;
}

}  // namespace ovrel
