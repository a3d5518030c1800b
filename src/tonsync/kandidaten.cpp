/*
 * Chooses a run's candidates from stored card records: this card's own files always stay, ClipTage
 * gathers the days of its clips to admit earlier sound files, and TonTage gathers the day spans of
 * all sound files taken so far to admit earlier clips. Earlier sound files are admitted first, so
 * earlier clips are tested against the widened list.
 */
#include "tonsync/kandidaten.h"

#include <algorithm>
#include <string>

#include "offload/kartenlauf.h"
#include "tonsync/treffer.h"

namespace ovrel {
namespace {

// The clips' days, as kann_treffen asks them of a sound file.
class ClipTage {
 public:
  // A clip without a readable day lets every sound file pass.
  void dazu(const DateiProbe& clip) {
    if (auto tag = tag_nummer(clip.tag))
      tage_.insert(*tag);
    else
      jeder_ = true;
  }
  // kann_treffen with at least one of the clips added.
  bool passt(const DateiProbe& ton) const {
    if (jeder_) return true;
    if (tage_.empty()) return false;
    auto spanne = tagesspanne(ton);
    if (!spanne) return true;
    // The smallest clip day not before von - 1 must lie within bis + 1: for a span of days 100 to
    // 101, a clip on day 99 passes and one on day 103 doesn't.
    auto it = tage_.lower_bound(spanne->von - 1);
    return it != tage_.end() && *it <= spanne->bis + 1;
  }

 private:
  std::set<std::int64_t> tage_;
  bool jeder_ = false;
};

// The days sound files can meet clips on, as kann_treffen asks them of a clip.
class TonTage {
 public:
  void dazu(const DateiProbe& ton) {
    if (auto spanne = tagesspanne(ton))
      bereiche_.push_back({spanne->von - 1, spanne->bis + 1});
    else
      jeder_ = true;
  }
  // kann_treffen with at least one of the sound files added.
  bool passt(const DateiProbe& clip) const {
    if (jeder_) return true;
    if (bereiche_.empty()) return false;
    // A clip without a readable day passes as soon as any sound file was taken.
    auto tag = tag_nummer(clip.tag);
    return !tag || std::any_of(bereiche_.begin(), bereiche_.end(),
                               [&](const Tagesspanne& b) { return b.von <= *tag && *tag <= b.bis; });
  }

 private:
  std::vector<Tagesspanne> bereiche_;
  bool jeder_ = false;
};

// Sorting first puts equal paths side by side, so unique keeps one record of each path, the first
// of them.
void ordnen(std::vector<DateiProbe>& liste) {
  std::stable_sort(liste.begin(), liste.end(),
                   [](const DateiProbe& a, const DateiProbe& b) { return pfad_kleiner(a.pfad, b.pfad); });
  liste.erase(std::unique(liste.begin(), liste.end(),
                          [](const DateiProbe& a, const DateiProbe& b) { return a.pfad == b.pfad; }),
              liste.end());
}

}  // namespace

SyncKandidaten kandidaten_waehlen(const KartenMedien& eigene, const std::vector<KartenMedien>& fruehere,
                                  const std::set<std::filesystem::path>& vermerkt) {
  SyncKandidaten k{eigene.videos, eigene.toene};
  if (!eigene.videos.empty()) {
    ClipTage clip_tage;
    for (const auto& v : eigene.videos) clip_tage.dazu(v);
    for (const auto& karte : fruehere)
      for (const auto& t : karte.toene)
        if (clip_tage.passt(t)) k.toene.push_back(t);
  }
  if (!eigene.toene.empty()) {
    TonTage ton_tage;
    for (const auto& t : k.toene) ton_tage.dazu(t);
    for (const auto& karte : fruehere)
      for (const auto& v : karte.videos)
        if (!vermerkt.contains(v.pfad) && ton_tage.passt(v)) k.videos.push_back(v);
  }
  ordnen(k.videos);
  ordnen(k.toene);
  return k;
}

bool partner_moeglich(const KartenMedien& eigene, const std::vector<KartenMedien>& fruehere) {
  auto irgendwo = [&](auto feld) {
    return std::any_of(fruehere.begin(), fruehere.end(), [&](const KartenMedien& m) { return !(m.*feld).empty(); });
  };
  bool videos = !eigene.videos.empty(), toene = !eigene.toene.empty();
  // A card of clips only needs sound files on an earlier card; one holding both kinds always has
  // something to pair.
  return (videos && (toene || irgendwo(&KartenMedien::toene))) || (toene && irgendwo(&KartenMedien::videos));
}

}  // namespace ovrel
