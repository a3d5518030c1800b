#include "tonsync/treffer.h"

namespace ovrel {

std::string_view art_wort(Abgleichart art) { return art == Abgleichart::timecode ? "timecode" : "waveform"; }

bool gleicher_tag(const DateiProbe& clip, const DateiProbe& ton) { return !clip.tag || !ton.tag || *clip.tag == *ton.tag; }

}  // namespace ovrel
