// The pieces of xmeml that the synced XML puts together: file elements that
// are written once and referenced after, the clipitems of one picture/sound
// pair and the audio track wrapper. Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovrel {

// One synced pair; frame counts are in the video's timebase.
struct SyncPaar {
  std::string video_name;
  double video_rate = 0;
  std::uint64_t video_dauer = 0;  // frames
  std::uint64_t nummer = 0;       // n in the clipitem ids
  std::string video_datei_id;
  std::uint32_t ton_kanaele = 0;
  std::string ton_datei_id;
  std::string ton_name;
  std::uint64_t ton_versatz = 0;  // where the sound item starts, from the pair's start
  std::uint64_t ton_laenge = 0;   // how long it runs on the timeline
  std::uint64_t ton_in = 0;       // where inside the sound file it begins
  std::uint64_t ton_dauer = 0;    // the whole sound file
};

// The full element the first time an id is seen (the id is then noted in
// `geschrieben`), `<file id="{id}"/>` every later time.
std::string datei_element(std::vector<std::string>& geschrieben, const std::string& id, std::string voll);

struct PaarClipitems {
  std::string video;
  std::vector<std::string> audio;  // two camera channels, then one per sound channel
};

// The clipitems of a pair placed at `start`; `video_datei` and `ton_datei`
// are the file texts the first video and sound clipitem carry; ids begin
// with `praefix`.
PaarClipitems clipitems_paar(const SyncPaar& paar, std::uint64_t start, const std::string& video_datei,
                             const std::string& ton_datei, char praefix);

// Each text wrapped in <track>…</track>, joined without separator.
std::string spur_verbinden(const std::vector<std::string>& spuren);

}  // namespace ovrel
