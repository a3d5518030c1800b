#include "karte/karten_identitaet.h"

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "base/parallel.h"
#include "offload/fingerabdruck.h"
#include "offload/hasher.h"
#include "offload/kartenlauf.h"
#include "offload/dateilauf.h"
#include "platform/dateien.h"

namespace ovrel {
namespace {

void zahl_fuettern(Xxh3Strom& strom, std::uint64_t wert) {
  std::array<std::byte, 8> bytes;
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::byte>((wert >> (8 * i)) & 0xff);
  strom.fuettern(bytes);
}

}  // namespace

std::string hex16(std::uint64_t wert) { return fmt::format("{:016x}", wert); }

std::string karten_fingerabdruck(const std::filesystem::path& quelle, Dateisystem& ablage) {
  Xxh3Strom strom;
  for (const auto& datei : dateien_sammeln(ablage, quelle)) {
    auto relativ = datei.lexically_relative(quelle);
    std::string text = (relativ.empty() || *relativ.begin() == "..") ? datei.string() : mhl_pfad(relativ);
    strom.fuettern(std::as_bytes(std::span(text.data(), text.size())));
    auto st = ablage.ziel_status(datei);
    zahl_fuettern(strom, st && st->art == std::filesystem::file_type::regular ? st->groesse : 0);
  }
  return hex16(strom.wert());
}

std::string karten_probe(const std::filesystem::path& quelle, Dateisystem& ablage) {
  // A card of many small files is read with several requests at a time;
  // the values are taken in walk order all the same.
  const auto dateien = dateien_sammeln(ablage, quelle);
  std::vector<std::uint64_t> werte(dateien.size());
  parallel_fuer(dateien.size(), [&](std::size_t i) { werte[i] = fingerabdruck(dateien[i], ablage); });
  Xxh3Strom strom;
  for (auto wert : werte) zahl_fuettern(strom, wert);
  return hex16(strom.wert());
}

}  // namespace ovrel
