/*
 * Checks the envelope, which has one value per block of eight samples with a part block at the end
 * counted, and sound extraction through ffmpeg, which gives samples only for more than one second
 * of sound.
 */
#include "tonsync/huellkurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "medien_fixture.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

TEST(Huellkurve, OnsetOfAStepIsNormalised) {
  // 800 samples make 100 blocks; the step starts at sample 400, the first of block 50.
  std::vector<std::int16_t> samples(8 * 100, 0);
  for (std::size_t i = 8 * 50; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i % 2 ? -32768 : 1000);
  auto h = huellkurve(samples);
  ASSERT_EQ(h.size(), 100u);
  // The level rises at block 50 and stays: blocks 50 … 59 see the rise against block j-10.
  for (std::size_t j = 0; j < 100; ++j) EXPECT_EQ(h[j] > 0, j >= 50 && j < 60) << j;
  double summe = std::accumulate(h.begin(), h.end(), 0.0);
  double quadrate = 0;
  for (float x : h) quadrate += double(x) * x;
  EXPECT_NEAR(summe / 100, 0.0, 1e-5);
  EXPECT_NEAR(quadrate / 100, 1.0, 1e-4);
}

TEST(Huellkurve, SilenceAndEmpty) {
  auto still = huellkurve(std::vector<std::int16_t>(8001, 0));
  // 8001 samples give 1001 values, so the last block of a single sample counts; silence comes out
  // as all zeros.
  ASSERT_EQ(still.size(), 1001u);
  for (float x : still) EXPECT_EQ(x, 0.0f);
  EXPECT_TRUE(huellkurve({}).empty());
}

TEST(TonExtrahieren, MoreThanOneSecondOfSound) {
  test::TempOrdner tmp;
  struct Fall {
    const char* name;
    std::vector<std::string> ffmpeg;
    std::optional<std::size_t> samples;
  };
  auto ton = [](const char* dauer) {
    return std::vector<std::string>{"-f", "lavfi", "-i", std::string("sine=sample_rate=8000:duration=") + dauer};
  };
  // Exactly one second and a clip without sound give nothing. 8001 samples at 8000 a second are
  // kept whole, and two seconds of 48 kHz stereo come back as 16000 samples.
  Fall faelle[] = {
      {"1s.wav", ton("1"), std::nullopt},
      {"8001.wav", ton("1.000125"), 8001},
      {"48k stereo.flac", {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=2", "-ac", "2"}, 16000},
      {"no sound.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x36:duration=2", "-pix_fmt", "yuv420p"}, std::nullopt},
  };
  for (const auto& f : faelle) {
    auto a = f.ffmpeg;
    a.insert(a.begin(), {"-loglevel", "error", "-y"});
    // The file: prefix makes ffmpeg take the output name as a plain file.
    a.push_back("file:" + (tmp / f.name).string());
    test::werkzeug("ffmpeg", a);
    auto s = ton_extrahieren(tmp / f.name);
    ASSERT_EQ(s.has_value(), f.samples.has_value()) << f.name;
    if (s) { EXPECT_EQ(s->size(), *f.samples) << f.name; }
  }
  EXPECT_FALSE(ton_extrahieren(tmp / "missing.wav").has_value());
  tmp.datei("damaged.wav", "RIFF....WAVEjunk");
  EXPECT_FALSE(ton_extrahieren(tmp / "damaged.wav").has_value());
}

TEST(TonExtrahieren, NamesAreNeverProtocols) {
  test::TempOrdner tmp;
  test::werkzeug("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=sample_rate=8000:duration=2",
                            "file:" + (tmp / "concat:x.wav").string()});
  // The relative name concat:x.wav reads like ffmpeg's concat protocol, and it must open as the
  // file of that name. The working directory is restored before any assertion can end the test.
  auto vorher = std::filesystem::current_path();
  std::filesystem::current_path(tmp.pfad());
  auto s = ton_extrahieren("concat:x.wav");
  std::filesystem::current_path(vorher);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->size(), 16000u);
}

}  // namespace
}  // namespace ovrel
