#include "base/groesse_text.h"

#include <fmt/format.h>

#include <array>

namespace ovrel {

std::string groesse_text(std::uint64_t bytes) {
  if (bytes < 1000) return fmt::format("{} B", bytes);
  static constexpr std::array<const char*, 4> einheiten = {"KB", "MB", "GB", "TB"};
  double x = static_cast<double>(bytes) / 1000.0;
  std::size_t stufe = 0;
  while (x >= 1000.0 && stufe + 1 < einheiten.size()) {
    x /= 1000.0;
    ++stufe;
  }
  // fmt rounds the exact binary value half-to-even, as printf does.
  return fmt::format("{:.1f} {}", x, einheiten[stufe]);
}

}  // namespace ovrel
