// Why clips weren't synced, as the sound-sync runs find it, and the lines
// that tell of it: a clip is told of by its card and its cause ("no sound of
// its day is in yet", a timecode that meets only sound of another day, or
// no sound file that meets it), each clip's cause once.
//
// A run hands in what it found of every clip it looked at: its cause, or none
// (synced, or no cause known). The newest finding of a clip wins, so a cause a
// later run disproves (its sound came, the clip was synced) is never told.
// The lines are taken when the caller says it's time: at the end of the run
// itself, or, in the program, once no card that could bring a clip's sound is
// still coming (app/dienste/ton_sync_dienst.h). A cause told once is not told
// again for the same clip. Thread-safe.
#pragma once

#include <filesystem>
#include <mutex>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ovrel {

enum class Ursache {
  tag_fehlt,    // no sound of the clip's day is in yet
  anderer_tag,  // its timecode meets only sound of another day, while its day's sound is in
  ohne_ton,     // no sound file meets it ("2 clips without sound")
};

struct ClipBefund {
  std::filesystem::path clip;
  std::string karte;              // the clip's card, as its tile names it: "Ilvy · Card 02"
  std::optional<Ursache> ursache;  // none: synced, or without a known cause
};

class Ursachen {
 public:
  // The findings of one run, in the order its clips are told of.
  void aufnehmen(const std::vector<ClipBefund>& befunde);
  // Whether a cause waits to be told.
  bool wartet() const;
  // The lines of the causes waiting, by card in the order they came, each
  // card's clips without their day's sound first, those no sound file meets
  // last; they count as told.
  std::vector<std::string> ausgeben();

 private:
  struct Offen {
    std::filesystem::path clip;
    std::string karte;
    Ursache ursache;
  };
  mutable std::mutex sperre_;
  std::vector<Offen> offen_;
  std::map<std::filesystem::path, Ursache> gesagt_;
};

}  // namespace ovrel
