// The sound-sync run after a card is saved: gathers the clips and sound
// files of this card and of the production's earlier verified cards, pairs
// each clip with its sound (by timecode, then by waveform for the rest),
// notes every pair in the card log, writes the synced XML and tells the page
// through "notice" events. No media file is created or changed.
//
// Runs on the card's thread; decoding and correlation spread over all cores.
// The card log's lock is held only twice, briefly: to collect the earlier
// folders and to write the notes and save log.json.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/ereignisse.h"
#include "base/nachgeladen.h"
#include "log/logbuch.h"
#include "platform/dateien.h"

namespace ovrel {

// The shared card log (AppState's `entries`) and the path of log.json.
struct Kartenlog {
  Nachgeladen<Logbuch>& eintraege;
  std::filesystem::path datei;
};

// One run for the card copied into `kartenordner` (its entry's dest_a),
// filed as `kartenlabel` ("{name} Card {nn}"). The synced XML goes into
// `ausgabe_ordner` (schnitt_ordner of the production) when `schnitt_xml` is
// on. Never fails towards the caller and never throws.
void ton_sync(const Kartenlog& log, Ereignisse& ereignisse, std::string_view production, bool schnitt_xml,
              const std::filesystem::path& kartenordner, std::string_view kartenlabel,
              const std::filesystem::path& ausgabe_ordner, Dateisystem& fs);

}  // namespace ovrel
