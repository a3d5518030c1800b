// A card's identity: the fingerprint of its file layout (relative paths and
// sizes) and the probe of its content (the cheap per-file fingerprints),
// each 16 lower-case hex digits of an XXH3-64 value. Reads only directory
// metadata and at most 8 KiB per file (or nothing, taken from a copy); the
// fingerprint runs on the calling thread, the probe reads its files 16 at a time. Shares nothing.
// The card flow walks its card once (`dateiliste_lesen`) and gives both the
// same list; the forms taking a folder walk it themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "offload/dateieintrag.h"
#include "offload/dateilauf.h"
#include "platform/dateien.h"

namespace ovrel {

// 16 lower-case hex digits, leading zeros kept.
std::string hex16(std::uint64_t wert);

// XXH3-64 over every file of the card in walk order: its "/"-path relative to
// `quelle` (the whole path when it can't be made relative) and its size as 8
// bytes, least significant first (0 when unreadable).
std::string karten_fingerabdruck(const Dateiliste& karte);
std::string karten_fingerabdruck(const std::filesystem::path& quelle, Dateisystem& ablage);

// XXH3-64 over each file's `fingerabdruck` as 8 bytes, least significant first.
std::string karten_probe(const Dateiliste& karte, Dateisystem& ablage);
std::string karten_probe(const std::filesystem::path& quelle, Dateisystem& ablage);

// The probe of the card at `quelle` whose files (`dateien`, in walk order)
// were copied: each file's fingerprint as its copy read it (`kopiert`), read
// from the card only for a file the copy left out. So a card that needs its
// probe only for its entry is read once, by its copy.
std::string karten_probe(const std::filesystem::path& quelle, const std::vector<std::filesystem::path>& dateien,
                         const std::vector<Dateieintrag>& kopiert, Dateisystem& ablage);

// A card's long files: up to `lange_dateien_hoechstens` of its largest files
// of at least `lange_datei_ab` bytes (the same sizes: the earlier in walk
// order first). Their copies take long, so a run cut off within one would
// know nothing of its content; their pieces are read before the copy, two
// small reads each, which their own reads dwarf.
inline constexpr std::size_t lange_dateien_hoechstens = 64;
inline constexpr std::uint64_t lange_datei_ab = 4ull << 20;

// What a run knows of its card's content: each file's `fingerabdruck` (its
// piece), by its place in the walk, read from the card or taken from the
// copy's own reads. The probe of the first k files and of the long files, in
// walk order, is what a run's entry records before it has read the whole
// card (Entry::probe_dateien); with k the card's file count it is the
// card's probe. A plain value of one thread.
class Kartenprobe {
 public:
  Kartenprobe() = default;
  explicit Kartenprobe(const Dateiliste& karte);

  std::size_t anzahl() const { return dateien_.size(); }
  // The piece of the file at `relativ` (below the card, "/" between
  // folders), known by its name's own bytes, and with `geprueft` its
  // XXH3-64 as every copy of it read back; false when the card has no such
  // file.
  bool setzen(const std::filesystem::path& relativ, std::uint64_t wert,
              std::optional<std::uint64_t> geprueft = std::nullopt);
  // The place of the file at `relativ` in the walk, none when the card has no such file.
  std::optional<std::size_t> stelle(const std::filesystem::path& relativ) const;
  // Each verified file's XXH3-64 by its place, as the entry of a run that
  // isn't verified records it (Entry::geprueft).
  std::map<std::uint64_t, std::uint64_t> geprueft() const;
  // Takes in what an interrupted run of this card recorded as verified.
  void geprueft_uebernehmen(const std::map<std::uint64_t, std::uint64_t>& werte);
  // How many files, from the first, have their pieces known.
  std::size_t vorne() const { return vorne_; }
  bool ganz() const { return vorne_ == dateien_.size(); }
  // Whether every long file's piece is known.
  bool lange_bekannt() const;

  // Reads the pieces not known yet of the first `bis` files and of the long
  // files, 16 reads in flight, in walk order; `weiter` is asked between the
  // reads and stops them with false. A file that can't be opened is left
  // unknown, as is everything of a card gone meanwhile (`da` false after
  // the reads): what it gave is dropped. With `leer_wenn_unlesbar`, a file
  // that can't be opened counts as empty, as the card's probe takes it.
  void lesen(std::size_t bis, Dateisystem& fs, const std::function<bool()>& weiter = {},
             const std::function<bool()>& da = {}, bool leer_wenn_unlesbar = false);

  // The probe of the first `bis` files and the long files; each of them
  // must be known. With `bis` the file count, the card's probe.
  std::string probe(std::size_t bis) const;
  // What the entry of a run records: the probe of what is known from the
  // front and of the long files, with that count unless it is the whole card.
  void eintragen(std::string& probe, std::optional<std::uint64_t>& probe_dateien) const;

  // Whether the copies that a run of the card left in the folders `ordner`
  // of the files from `ab` on that aren't long hold what the card holds
  // (`kopie_passt`, 16 files at a time): each file's copy in one of them
  // does, for a copy damaged since may differ where the others don't.
  // Files without a copy there have nothing to tell.
  bool kopien_passen(std::size_t ab, const std::vector<std::filesystem::path>& ordner, Dateisystem& fs) const;

  // Whether a resume's proof of a run's copies in the folders `ordner` (its
  // card folders, main drive first) would read anything: some file of the
  // card has a copy of its size in each of them, or in one of them where the
  // run verified it (`geprueft`, by place). Looks at sizes only.
  bool kopien_beweisbar(const std::vector<std::filesystem::path>& ordner,
                        const std::map<std::uint64_t, std::uint64_t>& geprueft, Dateisystem& fs) const;

  // Whether the complete copies (of the card file's size) that a run of the
  // card left in the folders `ordner` hold, byte for byte, what the card
  // holds: each file compared whole with its copy in the first of them that
  // holds one under its very name, and where that one differs (damaged
  // since) with the next, a few files at a time. The count of the files
  // found so, or none when a file differs from every complete copy of it or
  // none can be read, or `weiter` (asked between the reads) stopped the
  // comparison.
  std::optional<std::size_t> fertige_kopien_gleich(const std::vector<std::filesystem::path>& ordner, Dateisystem& fs,
                                                   const std::function<bool()>& weiter = {}) const;

 private:
  std::filesystem::path ordner_;
  std::vector<std::filesystem::path> dateien_;  // below `ordner_`, in walk order
  std::vector<std::uint64_t> groessen_;
  std::vector<std::optional<std::uint64_t>> werte_;
  std::map<std::uint64_t, std::uint64_t> geprueft_;  // place → XXH3-64 of the verified file
  std::vector<bool> lang_;
  std::unordered_map<std::string, std::size_t> stelle_;  // "/"-path of the name's own bytes → place
  std::size_t vorne_ = 0;
};

}  // namespace ovrel
