// Progress of one offload as `card` events: at most one every 150 ms, with
// speed and time left once the copy has run for 3 s; then, in the tile's
// final state, the reading of the card's clips.
//
// A `Fortschritt` is used by one thread, the card thread, at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "base/ereignisse.h"
#include "detect/clips.h"
#include "karte/karte_melden.h"

namespace ovrel {

using Uhr = std::chrono::steady_clock;

struct Fortschritt {
  Uhr::time_point letzte_meldung;  // set one second before `beginn` by the caller
  Uhr::time_point beginn;
  std::string beschriftung;        // "Copying and verifying …" or the resume text
  Ereignisse* app = nullptr;
  Kartenkopf kopf;                 // the drive's name read once, not per report
};

// A context that starts now and reports its first call at once.
Fortschritt fortschritt_beginnen(Ereignisse& app, std::string beschriftung, Kartenkopf kopf);

// "< 1 min left", "{} min left" or "{} h {:02} min left".
std::string restzeit_text(std::uint64_t minuten);

// The message for `erledigt` of `gesamt` bytes after `sekunden`.
std::string fortschritt_text(const std::string& beschriftung, std::uint64_t erledigt,
                             std::uint64_t gesamt, double sekunden);

// Sends a "copying" `card` event unless the last one went out under 150 ms ago.
void fortschritt_melden(Fortschritt& f, std::uint64_t erledigt, std::uint64_t gesamt);

// "Reading clips … 1,234 of 20,000" while the metadata is read, then
// "Making thumbnails … 12 of 200" when there are any to make.
std::string clips_text(const ClipsStand& stand);

// Sends a `card` event in `zustand` (the tile's final state) with
// `clips_text` and the share of that step done, below 1 (a final tile with
// progress 1 has ended), unless the last one went out under 150 ms ago.
// `f.beschriftung` is not used.
void clips_fortschritt_melden(Fortschritt& f, Kachelzustand zustand, const ClipsStand& stand);

}  // namespace ovrel
