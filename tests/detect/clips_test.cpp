#include "detect/clips.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>

#include "medien_fixture.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using test::clip_machen;

// Width and height of a picture as ffprobe reads them, e.g. "240x136".
std::string bildgroesse(const std::filesystem::path& bild) {
  auto r = prozess_ausfuehren({"ffprobe", {"-v", "error", "-show_entries", "stream=width,height", "-of",
                                           "csv=p=0:s=x", "file:" + bild.string()}});
  if (!r || r->exit_code != 0) return "unreadable";
  auto text = r->ausgabe;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

const Clip* finden(const std::vector<Clip>& clips, std::string_view name) {
  for (auto& c : clips)
    if (c.name == name) return &c;
  return nullptr;
}

TEST(ClipsLesen, CameraCard) {
  test::TempOrdner karte, vorschau;
  clip_machen(karte / "CLIP/A.mp4");
  clip_machen(karte / "CLIP/B.mov", {"-c:v", "prores_ks", "-profile:v", "3"}, "25", "0.5");
  clip_machen(karte / "CLIP/TC.mov", {"-timecode", "01:00:00:12"});
  karte.datei("CLIP/kaputt.mov", "not a movie");
  karte.datei("CLIP/.hidden.mp4", "x");
  karte.datei("ascmhl/0001.mov", "x");
  karte.datei("CLIP/notes.txt", "x");

  auto clips = clips_lesen(karte.pfad(), vorschau.pfad(), system_dateisystem());
  std::vector<std::string> namen;
  for (auto& c : clips) namen.push_back(c.name);
  EXPECT_EQ(namen, (std::vector<std::string>{"CLIP/A.mp4", "CLIP/B.mov", "CLIP/TC.mov", "CLIP/kaputt.mov"}));

  const Clip& a = clips.at(0);
  EXPECT_EQ(a.codec, "H.264");
  EXPECT_EQ(a.breite, 64u);
  EXPECT_EQ(a.hoehe, 36u);
  EXPECT_EQ(a.fps, 25.0);
  EXPECT_NEAR(a.dauer, 1.0, 0.05);
  EXPECT_EQ(a.timecode, "");
  EXPECT_EQ(a.vorschau, "0000.jpg");
  EXPECT_EQ(a.sync, "");
  EXPECT_EQ(bildgroesse(vorschau / "0000.jpg"), "240x136");

  EXPECT_EQ(clips.at(1).codec, "ProRes 422 HQ");
  EXPECT_EQ(clips.at(1).vorschau, "0001.jpg");
  EXPECT_EQ(bildgroesse(vorschau / "0001.jpg"), "240x136");
  EXPECT_EQ(clips.at(2).timecode, "01:00:00:12");  // rebuilt from the timecode track

  const Clip& kaputt = clips.at(3);
  EXPECT_EQ(kaputt.dauer, 0);
  EXPECT_EQ(kaputt.vorschau, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(vorschau / "0003.jpg"));
}

TEST(ClipsLesen, SoundFilesAndPositions) {
  test::TempOrdner karte, vorschau;
  test::bwf_machen(karte / "a1.wav", "Recorder", "", "172800000");
  test::bwf_machen(karte / "a2.WAV", "Recorder", "", "0", "44100");
  clip_machen(karte / "b.mp4", {}, "25", "0.5");

  auto clips = clips_lesen(karte.pfad(), vorschau / "Vorschau/0123456789abcdef", system_dateisystem());
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(clips[0].codec, "WAV · 48 kHz · 24-bit · 2 ch");
  EXPECT_EQ(clips[0].timecode, "01:00:00");
  EXPECT_EQ(clips[0].vorschau, std::nullopt);
  EXPECT_EQ(clips[1].codec, "WAV · 44.1 kHz · 24-bit · 2 ch");
  EXPECT_EQ(clips[1].timecode, "00:00:00");
  EXPECT_EQ(clips[2].vorschau, "0002.jpg");  // positions count the sound files too
  EXPECT_EQ(bildgroesse(vorschau / "Vorschau/0123456789abcdef/0002.jpg"), "240x136");
}

TEST(ClipsLesen, FrameSequences) {
  test::TempOrdner karte, vorschau;
  for (int i = 1; i <= 30; ++i) karte.datei(fmt::format("DNG/A_{:04}.dng", i), "frame");
  for (int i = 1; i <= 23; ++i) karte.datei(fmt::format("KURZ/B_{:04}.dng", i), "frame");
  for (int i = 1; i <= 25; ++i) karte.datei(fmt::format("DCIM/100RAW/IMG_{:04}.DNG", i), "frame");
  for (int i = 1; i <= 24; ++i) karte.datei(fmt::format("ARI/A_{:04}.ari", i), "frame");
  clip_machen(karte / "ARI/clip.mov", {}, "25", "0.2");

  auto clips = clips_lesen(karte.pfad(), vorschau.pfad(), system_dateisystem());
  ASSERT_EQ(clips.size(), 2u + 25 + 1 + 23);
  const Clip* ari = finden(clips, "ARI");
  ASSERT_TRUE(ari);
  EXPECT_EQ(ari->codec, "ARRIRAW · 24 frames");
  EXPECT_EQ(ari->vorschau, std::nullopt);
  EXPECT_TRUE(finden(clips, "ARI/clip.mov"));
  const Clip* dng = finden(clips, "DNG");
  ASSERT_TRUE(dng);
  EXPECT_EQ(dng->codec, "CinemaDNG · 30 frames");
  EXPECT_EQ(dng->dauer, 0);  // no frame rate known
  EXPECT_TRUE(finden(clips, "DCIM/100RAW/IMG_0025.DNG"));
  EXPECT_TRUE(finden(clips, "KURZ/B_0023.dng"));
}

TEST(ClipsLesen, NamesThatLookLikeOptionsOrProtocols) {
  test::TempOrdner karte, vorschau;
  const std::vector<std::string> namen = {"-n.mp4", "concat:x|y.mp4", "#1 $HOME @a.mp4", "line\nbreak.mp4",
                                          " leading.mp4"};
  for (auto& name : namen) clip_machen(karte / name, {}, "25", "0.2");
  auto clips = clips_lesen(karte.pfad(), vorschau.pfad(), system_dateisystem());
  ASSERT_EQ(clips.size(), namen.size());
  for (auto& c : clips) {
    EXPECT_EQ(c.codec, "H.264") << c.name;
    EXPECT_EQ(c.breite, 64u) << c.name;
    EXPECT_TRUE(c.vorschau.has_value()) << c.name;
  }
}

TEST(ClipsLesen, NoThumbnailsWithoutFfmpegOrFolder) {
  test::TempOrdner karte, vorschau;
  clip_machen(karte / "A.mp4", {}, "25", "0.2");
  std::string pfad = std::getenv("PATH");
  setenv("PATH", "/nonexistent", 1);  // ExifTool is still found in its system place
  auto ohne_ffmpeg = clips_lesen(karte.pfad(), vorschau / "a", system_dateisystem());
  setenv("PATH", pfad.c_str(), 1);
  ASSERT_EQ(ohne_ffmpeg.size(), 1u);
  EXPECT_EQ(ohne_ffmpeg[0].codec, "H.264");
  EXPECT_EQ(ohne_ffmpeg[0].vorschau, std::nullopt);

  vorschau.datei("datei", "a file where the folder should be");
  auto ohne_ordner = clips_lesen(karte.pfad(), vorschau / "datei/fp", system_dateisystem());
  ASSERT_EQ(ohne_ordner.size(), 1u);
  EXPECT_EQ(ohne_ordner[0].vorschau, std::nullopt);
}

TEST(ClipsLesen, EmptyCardMakesNoThumbnailFolder) {
  test::TempOrdner karte, vorschau;
  karte.datei("readme.txt", "x");
  EXPECT_TRUE(clips_lesen(karte.pfad(), vorschau / "fp", system_dateisystem()).empty());
  EXPECT_FALSE(std::filesystem::exists(vorschau / "fp"));
}

}  // namespace
}  // namespace ovrel
