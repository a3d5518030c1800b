// Which clips are synced to each sound file, kept in the data folder so that
// a sound file's note in the card log names every clip synced to it, in the
// same order whichever cards came first: a camera card copied after the
// recorder card adds its clips to those of the camera cards before it.
//
// One file per sound file ("Tonsync/Paare/{key}.json"), keyed by the sound
// file's path and carrying a checksum of its text (gepruefter_text.h); a
// file that is missing, damaged or of another sound file is not used: the
// pairs are then rebuilt from the notes in the card log (paare_aus_notizen).
// Files are replaced through a temporary file and a rename. Two writers of
// the same sound file's pairs at once may lose one's: the sync run updates
// them under the card log's lock.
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

struct TonPaar {
  std::filesystem::path clip;
  Abgleichart art = Abgleichart::timecode;
};

// The stored pairs of the sound file `ton` joined with a run's matches: a
// clip the run matched keeps only the run's pair, so a clip is named once;
// in clip path order (pfad_kleiner), as a run orders its matches.
std::vector<TonPaar> paare_vereinen(std::vector<TonPaar> gespeichert, const std::filesystem::path& ton,
                                    const std::vector<SyncTreffer>& treffer);

// The pairs of the sound file `ton` as the card log tells them, for when its
// record is missing or damaged: the clips of the production's entries whose
// note names `ton`'s file name and which `ton`'s own note names back, each
// with the same method (notes name files by their names only; the two sides
// together tell a clip from another of its name). In clip path order.
std::vector<TonPaar> paare_aus_notizen(const std::filesystem::path& ton, const std::vector<Entry>& eintraege,
                                       std::string_view production);

// The text of a sound file's pairs and back; none for a path that isn't
// valid UTF-8 (kodieren) or a text that isn't `ton`'s pairs (dekodieren).
std::optional<std::string> ton_paare_kodieren(const std::filesystem::path& ton, const std::vector<TonPaar>& paare);
std::optional<std::vector<TonPaar>> ton_paare_dekodieren(std::string_view text, const std::filesystem::path& ton);

class PaarVerzeichnis {
 public:
  // Files below `ordner` ("Tonsync/Paare" in the data folder); an empty path keeps nothing.
  PaarVerzeichnis(std::filesystem::path ordner, Dateisystem& fs) : ordner_(std::move(ordner)), fs_(fs) {}

  // None when the file is missing, damaged or of another sound file.
  std::optional<std::vector<TonPaar>> laden(const std::filesystem::path& ton) const;
  // Failures are dropped: the note then names this run's clips only.
  void ablegen(const std::filesystem::path& ton, const std::vector<TonPaar>& paare) const;

 private:
  std::filesystem::path datei(const std::filesystem::path& ton) const;
  std::filesystem::path ordner_;
  Dateisystem& fs_;
};

}  // namespace ovrel
