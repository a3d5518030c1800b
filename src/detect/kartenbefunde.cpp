/*
 * Caches card recognition per drive root in a map guarded by one mutex. stand_lesen builds a
 * fingerprint of the root from its serial number, device, inode, last write time and its sorted
 * names and kinds. ist_karte answers from the cache while the fingerprint still matches, or, for a
 * kept card, while the mount number does. Otherwise it runs karte_erkennen outside the lock and
 * stores the result, and nur_behalten prunes roots that are no longer listed.
 */
#include "detect/kartenbefunde.h"

#include <algorithm>

#include "detect/karte_erkennen.h"

namespace ovrel {

std::optional<Kartenbefunde::Stand> Kartenbefunde::stand_lesen(const std::filesystem::path& wurzel,
                                                              std::optional<std::uint32_t> seriennummer,
                                                              Dateisystem& fs) {
  auto st = fs.status(wurzel);
  auto eintraege = fs.eintraege(wurzel);
  if (!st || !eintraege) return std::nullopt;
  // Sorting by name makes the fingerprint independent of the order in which the listing returns
  // entries.
  std::sort(eintraege->begin(), eintraege->end(),
            [](const Ordnereintrag& a, const Ordnereintrag& b) { return a.name < b.name; });
  Stand s{seriennummer, st->geraet, st->inode, st->geaendert, {}};
  for (const Ordnereintrag& e : *eintraege) {
    s.namen += e.name;
    // The NUL keeps name boundaries apart, so the names "ab","c" and "a","bc" give different
    // texts.
    s.namen += '\0';
    s.namen += static_cast<char>(e.art);
  }
  return s;
}

bool Kartenbefunde::ist_karte(const std::filesystem::path& wurzel, std::optional<std::uint32_t> seriennummer,
                              Dateisystem& fs, std::optional<std::uint64_t> mount) {
  // Only a kept card answer under the same mount skips the fingerprint; a kept "not a card" answer
  // is always rechecked.
  if (mount) {
    std::lock_guard sperre(mutex_);
    if (auto it = befunde_.find(wurzel); it != befunde_.end() && it->second.karte && it->second.mount == mount)
      return true;
  }
  auto stand = stand_lesen(wurzel, seriennummer, fs);
  if (!stand) return karte_erkennen(wurzel, fs);  // nothing to know it again by: asked each time
  {
    std::lock_guard sperre(mutex_);
    if (auto it = befunde_.find(wurzel); it != befunde_.end() && it->second.stand == *stand) return it->second.karte;
  }
  // Runs unlocked, so two threads may both classify the same root; the later insert wins.
  const bool karte = karte_erkennen(wurzel, fs);
  std::lock_guard sperre(mutex_);
  befunde_.insert_or_assign(wurzel, Befund{std::move(*stand), karte, mount});
  return karte;
}

void Kartenbefunde::nur_behalten(const std::vector<std::filesystem::path>& wurzeln) {
  std::lock_guard sperre(mutex_);
  std::erase_if(befunde_, [&](const auto& b) { return std::ranges::find(wurzeln, b.first) == wurzeln.end(); });
}

}  // namespace ovrel
