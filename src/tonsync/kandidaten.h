// Which files a sound-sync run considers, chosen from the stored records of
// the cards before any file of an earlier card is opened: the day rule of
// the matching (kann_treffen, treffer.h) decides which earlier files can
// still find a partner, and clips an earlier run has already matched stay as
// they are. Pure.
#pragma once

#include <filesystem>
#include <set>
#include <vector>

#include "tonsync/karten_medien.h"

namespace ovrel {

struct SyncKandidaten {
  std::vector<DateiProbe> videos;
  std::vector<DateiProbe> toene;
};

// This card's own clips and sound files; when it has clips, the sound files
// of the earlier cards that can meet at least one of them; when it has
// sound files, the clips of the earlier cards that are not in `vermerkt`
// (the clips that carry a sync note) and can meet at least one sound file
// taken. Both lists in path order without duplicates.
SyncKandidaten kandidaten_waehlen(const KartenMedien& eigene, const std::vector<KartenMedien>& fruehere,
                                  const std::set<std::filesystem::path>& vermerkt);

// Whether a run for `eigene` has anything to pair at all, the day rule left
// aside: clips and sound files among this card's and, for the kind this
// card lacks, the earlier cards'.
bool partner_moeglich(const KartenMedien& eigene, const std::vector<KartenMedien>& fruehere);

}  // namespace ovrel
