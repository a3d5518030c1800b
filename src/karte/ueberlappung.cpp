#include "karte/ueberlappung.h"

#include "platform/laufwerke.h"

namespace ovrel {
namespace {

std::filesystem::path kanonisch(const std::filesystem::path& p) {
  std::error_code ec;
  auto k = std::filesystem::canonical(p, ec);
  return ec ? p : k;
}

}  // namespace

std::optional<std::filesystem::path> ueberlappung(const std::filesystem::path& quelle,
                                                  const std::vector<std::filesystem::path>& produktionsordner) {
  const auto q = kanonisch(quelle);
  for (const auto& ordner : produktionsordner) {
    const auto p = kanonisch(ordner);
    if (pfad_enthaelt(p, q) || pfad_enthaelt(q, p)) return ordner;
  }
  return std::nullopt;
}

}  // namespace ovrel
