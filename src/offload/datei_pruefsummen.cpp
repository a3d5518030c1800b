#include "offload/datei_pruefsummen.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "offload/ausgerichteter_puffer.h"
#include "offload/hasher.h"
#include "offload/nebenher_rechnen.h"

namespace ovrel {

bool gleicher_inhalt(const Pruefergebnis& a, const Pruefergebnis& b) {
  return a.xxh3 == b.xxh3 && a.pruefwerte == b.pruefwerte;
}

std::expected<Pruefergebnis, std::error_code> datei_pruefsummen(
    const std::filesystem::path& pfad, std::span<const Pruefsumme> algorithmen,
    std::atomic<std::uint64_t>* zaehler, Dateisystem& fs) {
  auto datei = fs.direkt_oeffnen(pfad);
  if (!datei) return std::unexpected(datei.error());
  Xxh3Strom xxh3;
  HasherSatz satz = hasher_anlegen(algorithmen);
  // Two buffers per thread, kept between files: a fresh 8 MiB mapping per
  // file costs more than reading a small file (its pages are faulted in,
  // and zeroed, for every file again). The second is touched only by files
  // of more than one block.
  thread_local AusgerichteterPuffer puffer[2];
  if (!puffer[0].da()) return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  Pruefergebnis ergebnis;
  auto fuettern = [&](std::span<const std::byte> daten) {
    xxh3.fuettern(daten);
    hasher_fuettern(satz, daten);
    if (zaehler) zaehler->fetch_add(daten.size(), std::memory_order_relaxed);
  };
  // Each request asks for what is left of the file and one aligned block
  // more: a direct read that asks for far more than the file holds costs
  // many times the one that doesn't, and the short read that ends the file
  // then needs no further request. A file that grows is read on in whole
  // blocks. A file of more than one block is hashed a block behind its
  // reads, on a helper thread, so the medium never waits for the hash.
  auto groesse = (*datei)->groesse();
  const std::uint64_t bekannt = groesse ? *groesse : UINT64_MAX;
  std::optional<NebenherRechner> nebenher;
  if (bekannt > block_groesse && puffer[1].da()) nebenher.emplace(fuettern);
  std::size_t welcher = 0;
  std::uint64_t gesamt = 0;
  for (bool ende = false; !ende;) {
    std::uint64_t rest = gesamt < bekannt ? bekannt - gesamt : 0;
    std::size_t anfrage = block_groesse;
    if (rest < block_groesse && gesamt <= bekannt)
      anfrage = static_cast<std::size_t>((rest / direkt_ausrichtung + 1) * direkt_ausrichtung);
    std::span<std::byte> fenster = puffer[welcher].fenster();
    auto gelesen = (*datei)->lesen(fenster.first(anfrage));
    if (!gelesen) return std::unexpected(gelesen.error());
    if (*gelesen == 0) break;
    gesamt += *gelesen;
    ende = *gelesen < anfrage && gesamt >= bekannt;
    ergebnis.bytes += *gelesen;
    if (nebenher) {
      nebenher->geben(fenster.first(*gelesen));
      welcher ^= 1;
    } else {
      fuettern(fenster.first(*gelesen));
    }
  }
  if (nebenher && !nebenher->warten())
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  ergebnis.xxh3 = xxh3.wert();
  ergebnis.pruefwerte = hasher_abschliessen(std::move(satz));
  ergebnis.vom_medium = (*datei)->vom_medium();
  return ergebnis;
}

std::expected<std::uint64_t, std::error_code> datei_xxh3(const std::filesystem::path& pfad,
                                                         Dateisystem& fs) {
  auto ergebnis = datei_pruefsummen(pfad, {}, nullptr, fs);
  if (!ergebnis) return std::unexpected(ergebnis.error());
  return ergebnis->xxh3;
}

}  // namespace ovrel
