// Frame-accurate facts of the clips that go into the synced XML, from one
// numeric ExifTool run over all of them. Runs on the calling thread,
// blocking while ExifTool runs; shares nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace ovrel {

struct VideoProbe {
  std::filesystem::path pfad;       // ExifTool's "SourceFile"
  std::uint64_t zaehler = 1;        // frame duration in seconds: zaehler / nenner
  std::uint64_t nenner = 25;
  std::uint64_t dauer = 0;          // frames
  std::uint64_t start = 0;          // frames, 0 without a start
  std::uint32_t breite = 1920;
  std::uint32_t hoehe = 1080;
  std::uint32_t kanaele = 0;
};

// One object of the run's output; none unless Duration and VideoFrameRate are
// numbers and SourceFile a text. A clip without a timecode tag gets its start
// from its QuickTime timecode track.
std::optional<VideoProbe> video_probe_lesen(const nlohmann::json& objekt);

// The records of every clip ExifTool could read, in its output order; empty
// when ExifTool is missing or prints no JSON array.
std::vector<VideoProbe> video_proben(const std::vector<std::filesystem::path>& clips);
// The same, or none when ExifTool passed its time limit.
std::optional<std::vector<VideoProbe>> video_proben_rechtzeitig(const std::vector<std::filesystem::path>& clips);

}  // namespace ovrel
