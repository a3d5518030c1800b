// Cheap content fingerprints and the comparison of a card with the folders
// of its earlier runs, which tells the card flow which files are saved.
//
// Runs on the calling thread and only reads the file system.
#pragma once

#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "offload/dateilauf.h"
#include "platform/dateien.h"

namespace ovrel {

// XXH3-64 of the first 4096 bytes, and of the last 4096 when the file is
// longer than 8192 bytes. A file that can't be opened gives the value of no
// input. Never fails.
std::uint64_t fingerabdruck(const std::filesystem::path& pfad, Dateisystem& fs);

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
