/*
 * Picks, for one clip, the sound file that overlaps it most across three day placements,
 * preferring placements the recorded days agree with. tage_stimmen later recovers a match's day
 * placement from its offset and checks it again.
 */
#include "tonsync/timecode_abgleich.h"

#include <algorithm>
#include <cmath>

namespace ovrel {

std::optional<SyncTreffer> timecode_abgleich(const std::vector<DateiProbe>& toene, const DateiProbe& clip) {
  if (!clip.start || !(clip.dauer > 0) || toene.empty()) return std::nullopt;
  // A 1.5 s clip needs 0.75 s of overlap; a 10 s clip needs 1 s.
  const double mindest = std::min(0.5 * clip.dauer, 1.0);
  const auto clip_tag = tag_nummer(clip.tag);
  const DateiProbe* bester = nullptr;
  double beste_ueberlappung = 0, bester_versatz = 0;
  bool bester_stimmig = false;
  for (const auto& ton : toene) {
    if (!ton.start || !kann_treffen(clip, ton)) continue;
    const auto ton_tag = tag_nummer(ton.tag);
    const double ss = *ton.start, se = ss + ton.dauer;
    // The clip on the sound file's day, the day before it and the day after it.
    for (int tage : {0, -1, 1}) {
      // Example: a sound from 86390 s (23:59:50) lasting 60 s ends at 86450. A 10 s clip starting
      // at 30 s, placed a day later, spans 86430–86440 and overlaps by 10 s.
      double cs = *clip.start + 86400.0 * tage, ce = cs + clip.dauer;
      double ueberlappung = std::max(std::min(ce, se) - std::max(cs, ss), 0.0);
      if (ueberlappung < mindest) continue;
      bool stimmig = !clip_tag || !ton_tag || *clip_tag == *ton_tag + tage;
      // A placement whose agreement differs from the best's replaces it only if it agrees.
      // Otherwise a smaller overlap is skipped and an equal one replaces, so the later file or day
      // placement wins.
      if (bester && (stimmig != bester_stimmig ? !stimmig : ueberlappung < beste_ueberlappung)) continue;
      bester = &ton;
      beste_ueberlappung = ueberlappung;
      bester_versatz = ss - cs;
      bester_stimmig = stimmig;
    }
  }
  if (!bester) return std::nullopt;
  return SyncTreffer{clip, *bester, bester_versatz, beste_ueberlappung, Abgleichart::timecode};
}

bool tage_stimmen(const SyncTreffer& treffer) {
  auto clip_tag = tag_nummer(treffer.clip.tag), ton_tag = tag_nummer(treffer.ton.tag);
  if (!clip_tag || !ton_tag || !treffer.clip.start || !treffer.ton.start) return true;
  // versatz = ss - (cs + 86400 * tage)
  auto tage = std::llround((*treffer.ton.start - treffer.versatz - *treffer.clip.start) / 86400.0);
  return *clip_tag == *ton_tag + tage;
}

}  // namespace ovrel
