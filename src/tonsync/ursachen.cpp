/*
 * Collects why clips were not synced, one cause per clip, and turns the causes into user-facing
 * lines grouped by card. aufnehmen replaces each clip's pending cause with its newest finding and
 * skips a cause already told for that clip. ausgeben moves the pending list out, records each
 * cause as told, and formats the counts. offen_ and gesagt_ are only touched under sperre_.
 */
#include "tonsync/ursachen.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/anzahl_text.h"

namespace ovrel {

void Ursachen::aufnehmen(const std::vector<ClipBefund>& befunde) {
  std::lock_guard lock(sperre_);
  for (const ClipBefund& b : befunde) {
    // Erasing first means a later run that finds the clip synced, or without a known cause, drops
    // its earlier pending cause.
    std::erase_if(offen_, [&](const Offen& o) { return o.clip == b.clip; });
    if (!b.ursache) continue;
    // A cause equal to the one already told for this clip is not queued again; a different cause
    // is.
    if (auto alt = gesagt_.find(b.clip); alt != gesagt_.end() && alt->second == *b.ursache) continue;
    offen_.push_back(Offen{b.clip, b.karte, *b.ursache});
  }
}

bool Ursachen::wartet() const {
  std::lock_guard lock(sperre_);
  return !offen_.empty();
}

std::vector<std::string> Ursachen::ausgeben() {
  std::vector<Offen> offen;
  {
    std::lock_guard lock(sperre_);
    // The swap empties offen_ and keeps the lock only for the move and the gesagt_ update;
    // formatting runs unlocked.
    offen.swap(offen_);
    for (const Offen& o : offen) gesagt_[o.clip] = o.ursache;
  }
  std::vector<std::string> karten;
  // Cards are listed in the order they first appear, each only once.
  for (const Offen& o : offen)
    if (std::find(karten.begin(), karten.end(), o.karte) == karten.end()) karten.push_back(o.karte);
  std::vector<std::string> zeilen;
  for (const std::string& karte : karten) {
    // Each card gets up to three lines in a fixed order. For example, 2 tag_fehlt and 1 ohne_ton
    // give two lines, the first using "their".
    auto anzahl = [&](Ursache u) {
      return static_cast<std::size_t>(std::count_if(
          offen.begin(), offen.end(), [&](const Offen& o) { return o.karte == karte && o.ursache == u; }));
    };
    if (const std::size_t n = anzahl(Ursache::tag_fehlt); n > 0)
      zeilen.push_back(fmt::format("Sound sync for {}: {} not synced \u2013 no sound of {} day is in yet", karte,
                                   anzahl_text(n, "clip"), n == 1 ? "its" : "their"));
    if (const std::size_t n = anzahl(Ursache::anderer_tag); n > 0)
      zeilen.push_back(fmt::format("Sound sync for {}: {} {} a sound file of another day by timecode \u2013 not "
                                   "synced; is the camera's date right?",
                                   karte, anzahl_text(n, "clip"), n == 1 ? "meets" : "meet"));
    if (const std::size_t n = anzahl(Ursache::ohne_ton); n > 0)
      zeilen.push_back(fmt::format("Sound sync for {}: {} without sound", karte, anzahl_text(n, "clip")));
  }
  return zeilen;
}

}  // namespace ovrel
