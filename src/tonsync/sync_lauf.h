// The small steps of a sound-sync run: which folders and files take part,
// which clips are still unmatched, and the note a file gets in the card log.
// Pure or read-only; safe from any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/entry.h"
#include "platform/dateien.h"
#include "tonsync/treffer.h"

namespace ovrel {

// The sound files among `pfade` (wav bwf w64 aif mp3 rf64 aiff flac), in
// order; nothing inside a folder named "ascmhl".
std::vector<std::filesystem::path> tondateien_filtern(std::vector<std::filesystem::path> pfade);

// An earlier card as a run needs it from the card log.
struct FruehereKarte {
  std::filesystem::path ordner;       // the entry's card folder on the main drive
  std::string fingerprint;            // the card's
  std::vector<std::string> vermerkt;  // names of its clips that carry a sync note
  std::string anzeige;                // the card as its tile names it: "Ilvy · Card 02"
};

// The production's verified entries, in log order, from the card log's
// shared copies (`Logbuch::geteilt`), taken under the log lock and read after
// it: every clip list is read here. No file is touched.
std::vector<FruehereKarte> fruehere_karten(const std::vector<std::shared_ptr<const Entry>>& eintraege,
                                           std::string_view production);

// Those whose folder exists as a folder (links followed), in order.
std::vector<FruehereKarte> vorhandene_karten(std::vector<FruehereKarte> karten, Dateisystem& fs);

// Copies of the records whose path no timecode match has as its clip.
std::vector<DateiProbe> ohne_timecode_treffer(const std::vector<DateiProbe>& videos,
                                              const std::vector<SyncTreffer>& treffer);

// "{partner's file name} · {timecode|waveform}" when `pfad` is the match's
// clip or sound file, else none.
std::optional<std::string> sync_beschreibung(const std::filesystem::path& pfad, const SyncTreffer& treffer);

}  // namespace ovrel
