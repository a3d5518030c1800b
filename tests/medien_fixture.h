// Small media files made with the real ffmpeg and tagged with the real ExifTool.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/prozess.h"

namespace ovrel::test {

// Runs a program and fails the test (with its output) unless it exits with 0.
inline void werkzeug(const std::string& programm, std::vector<std::string> argumente) {
  auto r = prozess_ausfuehren({programm, std::move(argumente)});
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(r->exit_code, 0) << programm << ": " << r->ausgabe << r->fehlerausgabe;
}

// A 64x36 test picture clip of `sekunden` seconds at `rate`, with extra
// output options such as {"-c:v", "libx264"} or {"-timecode", "01:00:00:00"}.
inline void clip_machen(const std::filesystem::path& ziel, std::vector<std::string> optionen = {},
                        std::string rate = "25", std::string sekunden = "1") {
  std::filesystem::create_directories(ziel.parent_path());
  std::vector<std::string> a = {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc=size=64x36:rate=" + rate + ":duration=" + sekunden};
  if (std::find(optionen.begin(), optionen.end(), "-c:v") == optionen.end())
    a.insert(a.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
  a.insert(a.end(), optionen.begin(), optionen.end());
  a.push_back("file:" + ziel.string());
  werkzeug("ffmpeg", a);
}

// Writes tags into a file in place, e.g. {"-Model=FX6", "-SerialNumber=123"}.
inline void tags_setzen(const std::filesystem::path& datei, std::vector<std::string> tags) {
  tags.insert(tags.begin(), {"-q", "-overwrite_original"});
  tags.push_back(datei.string());
  werkzeug("exiftool", tags);
}

// A broadcast WAVE file of `sekunden` seconds with bext fields written by ffmpeg.
inline void bwf_machen(const std::filesystem::path& ziel, std::string originator, std::string referenz,
                       std::string zeitreferenz, std::string rate = "48000", std::string sekunden = "0.2") {
  std::filesystem::create_directories(ziel.parent_path());
  werkzeug("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "sine=frequency=440:sample_rate=" + rate + ":duration=" + sekunden, "-ac", "2",
                      "-c:a", "pcm_s24le", "-write_bext", "1", "-metadata", "originator=" + originator,
                      "-metadata", "originator_reference=" + referenz, "-metadata",
                      "time_reference=" + zeitreferenz, "-f", "wav", "file:" + ziel.string()});
}

}  // namespace ovrel::test
