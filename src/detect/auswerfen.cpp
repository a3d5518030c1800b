/*
 * Ejects a card with retries through an AuswurfUmgebung. system_auswurf binds it to the real drive
 * list, mount table, eject call and sleep, so tests can substitute each one. An attempt calls
 * `auswerfen` only when the path is a listed root. A card that leaves the mount table after a
 * failed attempt counts as ejected.
 */
#include "detect/auswerfen.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "base/meldung.h"
#include "base/pfad_text.h"
#include "detect/laufwerke.h"
#include "platform/auswerfen.h"

namespace ovrel {

namespace {
constexpr int versuche = 6;
constexpr std::chrono::milliseconds pause{2000};

// "/media/card/" normalises to an empty filename, so its parent "/media/card" is what gets
// compared; the roots must match exactly.
bool ist_gelistete_wurzel(const std::filesystem::path& pfad) {
  auto gesucht = pfad.lexically_normal();
  if (!gesucht.has_filename()) gesucht = gesucht.parent_path();  // "/media/card/"
  auto wurzeln = laufwerke_auflisten(system_laufwerke());
  return std::find(wurzeln.begin(), wurzeln.end(), gesucht) != wurzeln.end();
}

}  // namespace

AuswurfUmgebung system_auswurf() {
  return {
      .ist_laufwerk = ist_gelistete_wurzel,
      .eingehaengt = [](const std::filesystem::path& p) { return ist_eingehaengt(p); },
      .auswerfen = [](const std::filesystem::path& p) { return datentraeger_auswerfen(p); },
      .warten = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
  };
}

std::expected<void, std::string> laufwerk_auswerfen(const std::filesystem::path& pfad) {
  return laufwerk_auswerfen(pfad, system_auswurf());
}

std::expected<void, std::string> laufwerk_auswerfen(const std::filesystem::path& pfad,
                                                    const AuswurfUmgebung& umgebung) {
  // Only a card that was mounted at the start can count as gone later; a
  // plain folder never leaves the mount table because it was never in it.
  const bool war_eingehaengt = umgebung.eingehaengt(pfad);
  std::string letzter_fehler;
  for (int versuch = 1; versuch <= versuche; ++versuch) {
    // The pause comes only between attempts, so six failures wait 5 × 2 s = 10 s in all.
    if (versuch > 1) umgebung.warten(pause);
    // The drive check runs on every attempt, because a card can leave the drive list while the
    // loop is waiting.
    std::expected<void, std::string> ergebnis =
        umgebung.ist_laufwerk(pfad) ? umgebung.auswerfen(pfad)
                                    : std::unexpected(fmt::format("{} is not a drive", pfad_text(pfad)));
    if (ergebnis) return {};
    letzter_fehler = ergebnis.error();
    melden(fmt::format("Auswerfen {} (Versuch {}): {}", pfad_text(pfad), versuch, letzter_fehler));
    // Checked only after a failed attempt; when the card never disappears, the sixth error is
    // answered.
    if (war_eingehaengt && !umgebung.eingehaengt(pfad)) return {};
  }
  return std::unexpected(letzter_fehler);
}

}  // namespace ovrel
