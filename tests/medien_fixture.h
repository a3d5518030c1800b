// Small media files made with the real ffmpeg and tagged with the real ExifTool.
// ffmpeg's output is kept in the folder named by OVREL_TESTMEDIEN (CTest sets
// it to build/testmedien), keyed by its options, so each file is made once per
// build however many test processes ask for it; without the variable every
// call runs ffmpeg.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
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

// Runs ffmpeg with `argumente` and the output file `ziel` last, or copies the
// same output from the cache. A new cache entry is written under a name of its
// own and renamed into place, so test processes running at once never see
// half a file.
inline void ffmpeg_ausgabe(const std::filesystem::path& ziel, std::vector<std::string> argumente) {
  const char* cache = std::getenv("OVREL_TESTMEDIEN");
  if (!cache || !*cache) {
    argumente.push_back("file:" + ziel.string());
    werkzeug("ffmpeg", argumente);
    return;
  }
  // Inputs count by their bytes, not by their (temporary) names.
  std::uint64_t h = 1469598103934665603ULL;
  auto mischen = [&h](const std::string& text) {
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
    h = (h ^ '\n') * 1099511628211ULL;
  };
  for (const auto& a : argumente) {
    if (a.starts_with("file:")) {
      std::ifstream ein(a.substr(5), std::ios::binary);
      mischen(std::string(std::istreambuf_iterator<char>(ein), {}));
    } else {
      mischen(a);
    }
  }
  std::filesystem::path eintrag = std::filesystem::path(cache) / (std::to_string(h) + ziel.extension().string());
  if (!std::filesystem::exists(eintrag)) {
    std::filesystem::create_directories(eintrag.parent_path());
    // A name of this writer's own: tests in namespaces of their own share process ids.
    std::filesystem::path neu = eintrag.string() + "." + std::to_string(::getpid()) + "-" +
                                std::to_string(std::random_device{}()) + ".neu" + ziel.extension().string();
    argumente.push_back("file:" + neu.string());
    werkzeug("ffmpeg", argumente);
    if (::testing::Test::HasFatalFailure()) return;
    std::filesystem::rename(neu, eintrag);
  }
  std::filesystem::copy_file(eintrag, ziel, std::filesystem::copy_options::overwrite_existing);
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
  ffmpeg_ausgabe(ziel, std::move(a));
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
  ffmpeg_ausgabe(ziel, {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=" + rate + ":duration=" + sekunden, "-ac", "2",
                        "-c:a", "pcm_s24le", "-write_bext", "1", "-metadata", "originator=" + originator,
                        "-metadata", "originator_reference=" + referenz, "-metadata",
                        "time_reference=" + zeitreferenz, "-f", "wav"});
}

}  // namespace ovrel::test
