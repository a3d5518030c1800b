// One media file of a card run: duration, picture size, frame rate, codec,
// timecode, preview image and sound-sync result, and a run's list of them.
// Stored inside the card-log entries of log.json. Plain values; functions are
// pure and thread-safe.
#pragma once

#include <cstdint>
#include <cstddef>
#include <expected>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json_wert.h"

namespace ovrel {

class JsonSchreiber;

struct Clip {
  std::string name;      // path inside the card, "/" between folders
  double dauer = 0;      // seconds
  std::uint32_t breite = 0;
  std::uint32_t hoehe = 0;
  double fps = 0;
  std::string codec;
  std::string timecode;                  // "hh:mm:ss:ff" or empty
  std::optional<std::string> vorschau;   // preview file name, e.g. "0007.jpg"
  std::string sync;                      // "{file} · timecode, …" or empty

  bool operator==(const Clip&) const = default;
};

// A run's clips, held as one block of compact bytes (a large production's
// log holds a million clips) that copies of the entry share. Read clip by
// clip: iterating decodes one at a time; `liste()` gives them all. A change
// makes a new block; a block is never changed while shared, so copies may be
// read on any thread. Otherwise a plain value.
class ClipListe {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Clip;
    using difference_type = std::ptrdiff_t;
    using pointer = const Clip*;
    using reference = const Clip&;

    Iterator() = default;
    const Clip& operator*() const { return clip_; }
    const Clip* operator->() const { return &clip_; }
    Iterator& operator++();
    void operator++(int) { ++*this; }
    bool operator==(const Iterator& o) const { return index_ == o.index_; }

   private:
    friend class ClipListe;
    Iterator(const ClipListe* liste, std::size_t index);
    const ClipListe* liste_ = nullptr;
    std::size_t index_ = 0;
    std::size_t pos_ = 0;  // where the next clip's bytes start
    Clip clip_;
  };

  ClipListe() = default;
  ClipListe(const std::vector<Clip>& clips);  // NOLINT: a list of clips
  ClipListe(std::initializer_list<Clip> clips);

  std::size_t size() const { return anzahl_; }
  bool empty() const { return anzahl_ == 0; }
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const;
  // The clip at `i`, decoded (walks the clips before it). A copy, and const
  // so that a change to it (`clips[0].sync = …`) doesn't compile rather than
  // vanish: a clip is changed through the whole list.
  const Clip operator[](std::size_t i) const;
  const Clip front() const { return (*this)[0]; }
  std::vector<Clip> liste() const { return {begin(), end()}; }
  void push_back(const Clip& c);
  void clear() { *this = ClipListe(); }
  // The bytes the clips take.
  std::size_t groesse() const { return daten_ ? daten_->size() : 0; }

  bool operator==(const ClipListe& o) const;

 private:
  std::shared_ptr<const std::string> daten_;
  std::size_t anzahl_ = 0;
};

// Reads the value of an entry's "clips" member: an array of clip objects.
std::expected<std::vector<Clip>, std::string> clip_lesen(const JsonWert& wert);

// Writes one clip as an object value with all nine members.
void clip_schreiben(JsonSchreiber& aus, const Clip& c);

}  // namespace ovrel
