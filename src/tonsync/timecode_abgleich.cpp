#include "tonsync/timecode_abgleich.h"

#include <algorithm>

namespace ovrel {

std::optional<SyncTreffer> timecode_abgleich(const std::vector<DateiProbe>& toene, const DateiProbe& clip) {
  if (!clip.start || !(clip.dauer > 0) || toene.empty()) return std::nullopt;
  double cs = *clip.start, ce = cs + clip.dauer;
  double mindest = std::min(0.5 * clip.dauer, 1.0);
  const DateiProbe* bester = nullptr;
  double beste_ueberlappung = 0;
  for (const auto& ton : toene) {
    if (!gleicher_tag(clip, ton) || !ton.start) continue;
    double ss = *ton.start, se = ss + ton.dauer;
    double ueberlappung = std::max(std::min(ce, se) - std::max(cs, ss), 0.0);
    if (ueberlappung >= mindest && (!bester || ueberlappung >= beste_ueberlappung)) {
      bester = &ton;
      beste_ueberlappung = ueberlappung;
    }
  }
  if (!bester) return std::nullopt;
  return SyncTreffer{clip, *bester, *bester->start - cs, beste_ueberlappung, Abgleichart::timecode};
}

}  // namespace ovrel
