// One media file of a card run: duration, picture size, frame rate, codec,
// timecode, preview image and sound-sync result. Stored inside the card-log
// entries of log.json. Plain value; functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <expected>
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

// Reads the value of an entry's "clips" member: an array of clip objects.
std::expected<std::vector<Clip>, std::string> clip_lesen(const JsonWert& wert);

// Writes one clip as an object value with all nine members.
void clip_schreiben(JsonSchreiber& aus, const Clip& c);

}  // namespace ovrel
