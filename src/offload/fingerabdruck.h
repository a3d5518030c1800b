// Cheap content fingerprints and the comparison of a card with the folders
// of its earlier runs, which tells the card flow which files are saved.
//
// Runs on the calling thread and only reads the file system.
#pragma once

#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "offload/dateilauf.h"
#include "platform/dateien.h"

namespace ovrel {

// XXH3-64 of the first 4096 bytes, and of the last 4096 when the file is
// longer than 8192 bytes. A file that can't be opened gives the value of no
// input. Never fails.
std::uint64_t fingerabdruck(const std::filesystem::path& pfad, Dateisystem& fs);

// `fingerabdruck`, or none when the file can't be opened: what a card that
// is gone gives is no part of it.
std::optional<std::uint64_t> fingerabdruck_lesen(const std::filesystem::path& pfad, Dateisystem& fs);

// Whether `kopie`, a copy of `datei` (of `groesse` bytes) that may have been
// cut off, holds what `datei` holds as far as it goes: a copy of the whole
// size has the same `fingerabdruck`, a shorter one the same first bytes (up
// to 4096; an empty one holds nothing to tell). A longer one, or one that
// can't be read, doesn't.
bool kopie_passt(const std::filesystem::path& datei, std::uint64_t groesse, const std::filesystem::path& kopie,
                 Dateisystem& fs);

// Whether `kopie` holds exactly what `datei` holds, read whole from both in
// turn, block by block; `weiter` is asked between the blocks and stops the
// comparison with false (which then answers false). A file that can't be
// read, or a copy of another size, isn't equal.
bool kopie_gleich(const std::filesystem::path& datei, const std::filesystem::path& kopie, Dateisystem& fs,
                  const std::function<bool()>& weiter = {});

// The same value from a file's bytes handed on in order from its start, as
// a copy reads them anyway, so that the card need not be read for it again.
class FingerabdruckStrom {
 public:
  void fuettern(std::span<const std::byte> bytes);
  std::uint64_t wert() const;

 private:
  std::vector<std::byte> anfang_;  // the first 4096 bytes
  std::vector<std::byte> ende_;    // the last 4096 bytes so far
  std::uint64_t gesamt_ = 0;
};

// One earlier run of a card: its name and its card folders, main drive first.
struct FruehererEintrag {
  std::string name;
  std::vector<std::filesystem::path> kandidaten;
  // A file (or an image sequence's folder) the run copied, relative to its
  // card, when it knows one: a card without it can't be held by the run, and
  // the run's folders are not walked.
  std::string eine_datei;
};

struct PfadHash {
  std::size_t operator()(const std::filesystem::path& p) const {
    return std::filesystem::hash_value(p);
  }
};
using Pfadmenge = std::unordered_set<std::filesystem::path, PfadHash>;

struct Kartenabgleich {
  Pfadmenge gespeichert;       // paths relative to the card already saved
  std::vector<std::string> namen;  // the earlier runs that hold the card
  // The `fingerabdruck` of each card file in `gespeichert`, as the
  // comparison read it.
  std::unordered_map<std::filesystem::path, std::uint64_t, PfadHash> fingerabdruecke;
};

// Which files of the card at `karte` the earlier runs already hold. A run
// counts when every file of its folder (without what the card flow adds
// beside the card's files) is on the card with equal path, size and
// fingerprint. Never fails. The card is walked, or taken as `karte` lists it.
Kartenabgleich neue_dateien_finden(const std::filesystem::path& karte,
                                   const std::vector<FruehererEintrag>& fruehere,
                                   Dateisystem& fs);
Kartenabgleich neue_dateien_finden(const Dateiliste& karte, const std::vector<FruehererEintrag>& fruehere,
                                   Dateisystem& fs);

}  // namespace ovrel
