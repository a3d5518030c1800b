#include "karte/karten_identitaet.h"

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/parallel.h"
#include "offload/fingerabdruck.h"
#include "offload/hasher.h"
#include "offload/kartenlauf.h"
#include "offload/dateilauf.h"
#include "platform/dateien.h"

namespace ovrel {
namespace {

// Reads in flight for the probe. Its small reads wait on the medium, not on
// a core: a virtual disk gave the 20,000 files of a card of 16 KiB files in
// 0.3 s with 16, against 0.43 to 0.85 s with 8 (one per core) and 0.28 s
// with 32.
constexpr std::size_t probe_anfragen = 16;

void zahl_fuettern(Xxh3Strom& strom, std::uint64_t wert) {
  std::array<std::byte, 8> bytes;
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::byte>((wert >> (8 * i)) & 0xff);
  strom.fuettern(bytes);
}

}  // namespace

std::string hex16(std::uint64_t wert) { return fmt::format("{:016x}", wert); }

std::string karten_fingerabdruck(const Dateiliste& karte) {
  Xxh3Strom strom;
  for (std::size_t i = 0; i < karte.dateien.size(); ++i) {
    const auto& datei = karte.dateien[i];
    auto relativ = datei.lexically_relative(karte.ordner);
    std::string text = (relativ.empty() || *relativ.begin() == "..") ? datei.string() : mhl_pfad(relativ);
    strom.fuettern(std::as_bytes(std::span(text.data(), text.size())));
    const auto& st = karte.status[i];
    zahl_fuettern(strom, st && st->art == std::filesystem::file_type::regular ? st->groesse : 0);
  }
  return hex16(strom.wert());
}

std::string karten_fingerabdruck(const std::filesystem::path& quelle, Dateisystem& ablage) {
  return karten_fingerabdruck(dateiliste_lesen(ablage, quelle));
}

std::string karten_probe(const Dateiliste& karte, Dateisystem& ablage) {
  // A card of many small files is read with several requests at a time;
  // the values are taken in walk order all the same.
  const auto& dateien = karte.dateien;
  std::vector<std::uint64_t> werte(dateien.size());
  parallel_fuer(dateien.size(), [&](std::size_t i) { werte[i] = fingerabdruck(dateien[i], ablage); },
                probe_anfragen);
  Xxh3Strom strom;
  for (auto wert : werte) zahl_fuettern(strom, wert);
  return hex16(strom.wert());
}

std::string karten_probe(const std::filesystem::path& quelle, const std::vector<std::filesystem::path>& dateien,
                         const std::vector<Dateieintrag>& kopiert, Dateisystem& ablage) {
  std::unordered_map<std::string_view, std::uint64_t> gelesen;
  for (const auto& d : kopiert) gelesen.emplace(d.pfad, d.fingerabdruck);
  Xxh3Strom strom;
  for (const auto& datei : dateien) {
    auto it = gelesen.find(mhl_pfad(datei.lexically_relative(quelle)));
    zahl_fuettern(strom, it != gelesen.end() ? it->second : fingerabdruck(datei, ablage));
  }
  return hex16(strom.wert());
}

std::string karten_probe(const std::filesystem::path& quelle, Dateisystem& ablage) {
  Dateiliste karte{quelle, dateien_sammeln(ablage, quelle), {}, true};
  return karten_probe(karte, ablage);
}

}  // namespace ovrel
