#include "tonsync/kandidaten.h"

#include <algorithm>
#include <string>

#include "offload/kartenlauf.h"
#include "tonsync/treffer.h"

namespace ovrel {
namespace {

// The days of a list of records, as the day rule compares them with another file's.
class Tage {
 public:
  void dazu(const DateiProbe& p) {
    if (p.tag)
      tage_.insert(*p.tag);
    else
      jeder_ = true;
  }
  // gleicher_tag with at least one record added.
  bool passt(const DateiProbe& p) const {
    if (!jeder_ && tage_.empty()) return false;
    return jeder_ || !p.tag || tage_.contains(*p.tag);
  }

 private:
  std::set<std::string> tage_;
  bool jeder_ = false;
};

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
    Tage clip_tage;
    for (const auto& v : eigene.videos) clip_tage.dazu(v);
    for (const auto& karte : fruehere)
      for (const auto& t : karte.toene)
        if (clip_tage.passt(t)) k.toene.push_back(t);
  }
  if (!eigene.toene.empty()) {
    Tage ton_tage;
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
  return (videos && (toene || irgendwo(&KartenMedien::toene))) || (toene && irgendwo(&KartenMedien::videos));
}

}  // namespace ovrel
