/*
 * Checks lexically whether one path contains another, and whether a file-system id tells its drive
 * apart.
 */
#include "platform/laufwerke.h"

namespace ovrel {

bool pfad_enthaelt(const std::filesystem::path& wurzel, const std::filesystem::path& pfad) {
  auto w = wurzel.lexically_normal();
  auto p = pfad.lexically_normal();
  auto wi = w.begin(), pi = p.begin();
  for (; wi != w.end(); ++wi, ++pi) {
    // Normalising "/media/a/" leaves an empty last component; every component before it has
    // matched, so `pfad` lies below `wurzel`.
    if (wi->empty() && std::next(wi) == w.end()) return true;  // trailing separator
    if (pi == p.end() || *wi != *pi) return false;
  }
  return true;
}

bool laufwerk_unterscheidbar(std::string_view id) { return !id.empty() && !id.starts_with("dev:"); }

}  // namespace ovrel
