#include "app/kartenfluss/ziele_tor.h"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "karte/ziele_pruefen.h"

namespace ovrel {
namespace {

// Every destination is the drive chosen for it: the card goes on once each
// can be written. A drive mounted read-only (or remounted so since) is
// waited for as an unplugged one, before anything is made on the others;
// the drive watcher starts the card once it can be written again.
Schritt schreibbar_tor(KartenDurchgang& lauf, const ZielStaende& staende) {
  auto gesperrt = nicht_schreibbar(staende, lauf.app.umgebung.fs());
  if (!gesperrt) return Schritt::weiter;
  lauf.parken(KartenZustand::wartet_auf_platte);
  lauf.melden(Kachelzustand::error,
              fmt::format("Waiting \u2013 {}. Make the drive writable again; the card starts by itself.", *gesperrt),
              0.0, kachelgrund::laufwerk);
  lauf.mitteilen("Drive not writable", fmt::format("{} waits: {}", lauf.volume, *gesperrt));
  return Schritt::parken;
}

}  // namespace

Schritt ziele_tor(KartenDurchgang& lauf) {
  const Laufwerke& lw = lauf.app.umgebung.lw();
  const ZielStaende staende = ziel_staende(lauf.config, lw, lauf.app.umgebung.fs());
  auto fehler = ziele_pruefen(lauf.config, staende, lw, lauf.app.umgebung.fs());
  if (!fehler) return schreibbar_tor(lauf, staende);
  const bool fehlt = !fehlende_ziele(lauf.config, lw, lauf.app.umgebung.fs()).empty();
  if (!fehlt && fremde_ziele(staende).empty()) {
    lauf.melden(Kachelzustand::error, fmt::format("Settings: {}", *fehler));
    return Schritt::ende;
  }
  // From running to waiting in one step, so the watcher's restart always finds it.
  lauf.parken(KartenZustand::wartet_auf_platte);
  // An unplugged drive is named as the user knows it: its recorded label,
  // else the folder it was mounted at.
  std::optional<std::string> name;
  if (fehlt)
    name = fehlendes_laufwerk(lauf.config, staende, *fehler, lauf.app.umgebung.fs());
  const std::string hinweis =
      !fehlt ? "The card starts by itself once the right drive is connected or you choose Use this drive."
             : fmt::format("Connect {}; the card starts by itself.", name ? *name : "the drive");
  lauf.melden(Kachelzustand::error, fmt::format("Waiting \u2013 {}. {}", *fehler, hinweis), 0.0, kachelgrund::laufwerk);
  lauf.mitteilen(fehlt ? "Drive missing" : "Wrong drive",
                 name ? fmt::format("{} waits: {} \u2013 connect {}", lauf.volume, *fehler, *name)
                      : fmt::format("{} waits: {}", lauf.volume, *fehler));
  return Schritt::parken;
}

}  // namespace ovrel
