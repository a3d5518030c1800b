// The small steps of a sound-sync run: which folders and files take part,
// which clips are still unmatched, and the note a file gets in the card log.
// Pure or read-only; safe from any thread.
#pragma once

#include <filesystem>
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

// The card folders (on the main drive) of the production's verified entries
// that exist as folders, in log order. The caller holds the log lock.
std::vector<std::filesystem::path> karten_ordner_vorhanden(const std::vector<Entry>& eintraege,
                                                           std::string_view production, Dateisystem& fs);

// Copies of the records whose path no timecode match has as its clip.
std::vector<DateiProbe> ohne_timecode_treffer(const std::vector<DateiProbe>& videos,
                                              const std::vector<SyncTreffer>& treffer);

// "{partner's file name} · {timecode|waveform}" when `pfad` is the match's
// clip or sound file, else none.
std::optional<std::string> sync_beschreibung(const std::filesystem::path& pfad, const SyncTreffer& treffer);

}  // namespace ovrel
