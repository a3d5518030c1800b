/*
 * Tests the reading of per-clip metadata objects into video probes and a batch probe over real
 * generated clips. Frame rates become a fraction, and duration and start timecode are counted in
 * frames of that rate.
 */
#include "tonsync/video_probe.h"

#include <gtest/gtest.h>

#include "medien_fixture.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using nlohmann::json;

// 23.976 becomes 1001/24000. 10.01 s times 24000/1001 is about 239.99, kept as 240 frames.
// 01:00:00:00 is 3600 s at 24 frames, giving 86400. Size defaults to 1920x1080 and channels to 0
// when absent.
TEST(VideoProbeLesen, Objects) {
  auto v = video_probe_lesen(
      {{"SourceFile", "/c/a.mov"}, {"Duration", 10.01}, {"VideoFrameRate", 23.976}, {"StartTimecode", "01:00:00:00"}});
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->pfad, "/c/a.mov");
  EXPECT_EQ(v->zaehler, 1001u);
  EXPECT_EQ(v->nenner, 24000u);
  EXPECT_EQ(v->dauer, 240u);
  EXPECT_EQ(v->start, 86400u);
  EXPECT_EQ(v->breite, 1920u);
  EXPECT_EQ(v->hoehe, 1080u);
  EXPECT_EQ(v->kanaele, 0u);

  // At 25 fps, 2 s is 50 frames, and the TimeCode key 00:00:10:05 gives 10*25+5 = 255.
  auto w = video_probe_lesen({{"SourceFile", "/c/b.mov"}, {"Duration", 2}, {"VideoFrameRate", 25},
                              {"TimeCode", "00:00:10:05"}, {"ImageWidth", 3840}, {"ImageHeight", "2160"},
                              {"AudioChannels", 4}});
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->dauer, 50u);
  EXPECT_EQ(w->start, 255u);
  EXPECT_EQ(w->breite, 3840u);
  EXPECT_EQ(w->hoehe, 1080u);  // a text is not a number here
  EXPECT_EQ(w->kanaele, 4u);

  // Rejected inputs, in order: no SourceFile, Duration as text, no frame rate, SourceFile as a
  // number, and a non-object.
  for (const json& falsch : {json{{"Duration", 1}, {"VideoFrameRate", 25}},
                             json{{"SourceFile", "x"}, {"Duration", "1"}, {"VideoFrameRate", 25}},
                             json{{"SourceFile", "x"}, {"Duration", 1}}, json{{"SourceFile", 5}, {"Duration", 1},
                                                                            {"VideoFrameRate", 25}},
                             json::array()})
    EXPECT_FALSE(video_probe_lesen(falsch).has_value()) << falsch.dump();
}

TEST(VideoProben, OneRunOverRealClips) {
  test::TempOrdner tmp;
  test::clip_machen(tmp / "a.mov", {"-timecode", "10:00:00:00"}, "25", "2");
  test::clip_machen(tmp / "b.mp4", {}, "30000/1001", "1");
  tmp.datei("kaputt.mov", "no movie");
  // The unreadable file is dropped, and the others keep their input order.
  auto v = video_proben({tmp / "a.mov", tmp / "kaputt.mov", tmp / "b.mp4"});
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].pfad, tmp / "a.mov");
  EXPECT_EQ(v[0].dauer, 50u);
  // 10:00:00:00 at 25 fps is 36000*25 = 900000 frames.
  EXPECT_EQ(v[0].start, 900000u);  // from the timecode track
  EXPECT_EQ(v[0].breite, 64u);
  EXPECT_EQ(v[0].hoehe, 36u);
  EXPECT_EQ(v[1].pfad, tmp / "b.mp4");
  // 30000/1001 is kept as an exact fraction. Without a timecode, the start is 0.
  EXPECT_EQ(v[1].nenner, 30000u);
  EXPECT_EQ(v[1].start, 0u);
  EXPECT_TRUE(video_proben({}).empty());
}

}  // namespace
}  // namespace ovrel
