#include "karte/karten_identitaet.h"

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <span>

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

std::string karten_fingerabdruck(const std::filesystem::path& quelle) {
  Xxh3Strom strom;
  for (const auto& datei : dateien_sammeln(system_dateisystem(), quelle)) {
    auto relativ = datei.lexically_relative(quelle);
    std::string text = (relativ.empty() || *relativ.begin() == "..") ? datei.string() : mhl_pfad(relativ);
    strom.fuettern(std::as_bytes(std::span(text.data(), text.size())));
    std::error_code ec;
    auto groesse = std::filesystem::file_size(datei, ec);
    zahl_fuettern(strom, ec ? 0 : groesse);
  }
  return hex16(strom.wert());
}

std::string karten_probe(const std::filesystem::path& quelle) {
  Xxh3Strom strom;
  for (const auto& datei : dateien_sammeln(system_dateisystem(), quelle)) zahl_fuettern(strom, fingerabdruck(datei));
  return hex16(strom.wert());
}

}  // namespace ovrel
