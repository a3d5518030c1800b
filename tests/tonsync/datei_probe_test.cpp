/*
 * Checks how a file's probe is built from ExifTool's JSON and, for WAVE files, from the file's own
 * headers, which win over ExifTool where both give a value. The table test feeds ExifTool objects
 * alone for a path that doesn't exist, so each field's parsing and fallback order shows by itself.
 * The WAVE test writes real headers into a temporary folder. It also covers probing many files in
 * one call and listing a folder's picture files.
 */
#include "tonsync/datei_probe.h"

#include <gtest/gtest.h>

#include "detect/wave_bau.h"
#include "medien_fixture.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using nlohmann::json;

// Each case gives the expected start in seconds, the day as YYYY-MM-DD, duration, frame rate,
// channels and sample rate, with zero where no value is found. For example, 10:00:00:12 at 25
// frames a second is 36000 s plus 12/25 s, so 36000.48. Without a frame rate the frames are
// dropped and 36000.0 remains.
TEST(DateiProbe, ExifToolValues) {
  struct Fall {
    const char* name;
    json exif;
    std::optional<double> start;
    std::optional<std::string> tag;
    double dauer, rate;
    std::uint32_t kanaele, abtastrate;
  };
  // A SampleRate of 44100.7 comes out as 44100, so the fraction is cut. AudioChannels that isn't a
  // number gives way to NumChannels. A date counts only in the colon form, and a year 0000 or a
  // bare year moves on to the next date tag.
  Fall faelle[] = {
      {"timecode with frames", {{"StartTimecode", "10:00:00:12"}, {"VideoFrameRate", 25}, {"Duration", 3.5}},
       36000.48, std::nullopt, 3.5, 25, 0, 0},
      {"timecode without rate", {{"StartTimecode", "10:00:00:12"}}, 36000.0, std::nullopt, 0, 0, 0, 0},
      {"TimeCode when StartTimecode fails", {{"StartTimecode", "soon"}, {"TimeCode", "01:00:00"}}, 3600.0,
       std::nullopt, 0, 0, 0, 0},
      {"TimeCode as a number is no timecode", {{"TimeCode", 3}}, std::nullopt, std::nullopt, 0, 0, 0, 0},
      {"numeric texts", {{"VideoFrameRate", "29.97"}, {"Duration", "12"}, {"AudioChannels", "2"}}, std::nullopt,
       std::nullopt, 12, 29.97, 2, 0},
      {"fallback tags", {{"AudioChannels", "many"}, {"NumChannels", 6}, {"SampleRate", 44100.7}}, std::nullopt,
       std::nullopt, 0, 0, 6, 44100},
      {"AudioSampleRate first", {{"AudioSampleRate", 48000}, {"SampleRate", 44100}}, std::nullopt, std::nullopt, 0, 0,
       0, 48000},
      {"year 0000 passes to CreateDate",
       {{"DateTimeOriginal", "0000:00:00 00:00:00"}, {"CreateDate", "2024:05:17 10:11:12"}}, std::nullopt,
       "2024-05-17", 0, 0, 0, 0},
      {"MediaCreateDate last", {{"CreateDate", "2024"}, {"MediaCreateDate", " 2023:01:02"}}, std::nullopt,
       "2023-01-02", 0, 0, 0, 0},
      {"not a date", {{"CreateDate", "17.05.2024 10:11"}}, std::nullopt, std::nullopt, 0, 0, 0, 0},
      {"no object", json(), std::nullopt, std::nullopt, 0, 0, 0, 0},
  };
  for (const auto& f : faelle) {
    auto p = datei_probe("/nicht/da/clip.mov", f.exif, system_dateisystem());
    EXPECT_EQ(p.pfad, "/nicht/da/clip.mov");
    ASSERT_EQ(p.start.has_value(), f.start.has_value()) << f.name;
    if (p.start) { EXPECT_DOUBLE_EQ(*p.start, *f.start) << f.name; }
    EXPECT_EQ(p.tag, f.tag) << f.name;
    EXPECT_DOUBLE_EQ(p.dauer, f.dauer) << f.name;
    EXPECT_DOUBLE_EQ(p.bildrate, f.rate) << f.name;
    EXPECT_EQ(p.kanaele, f.kanaele) << f.name;
    EXPECT_EQ(p.abtastrate, f.abtastrate) << f.name;
  }
}

TEST(DateiProbe, WaveHeadersOverruleExifTool) {
  test::TempOrdner tmp;
  using namespace test;
  // At 3 bytes a sample and 2 channels, 48000 frames take 288000 bytes, which the header's rate
  // turns into the expected duration of 1.0 s.
  std::string daten(6 * 48000, '\0');  // 1 s of 24-bit stereo
  // The expected start of 3600 s is 172,800,000 over the fmt chunk's rate of 48000, and the bext
  // date gives the day in place of ExifTool's CreateDate.
  auto bwf = tmp.datei("T1.WAV", wave({chunk("bext", bext("Rec", "R", "2024:05:17", 172'800'000)),
                                        chunk("fmt ", fmt(2, 48000)), chunk("data", daten)}));
  auto ixml = tmp.datei("T2.wav", wave({chunk("fmt ", fmt(2, 48000)), chunk("iXML", "<BWFXML/>"),
                                         chunk("data", daten)}));
  auto mp3 = tmp.datei("T3.mp3", "ID3 not really");
  json exif = {{"StartTimecode", "05:00:00:00"}, {"Duration", 9.0}, {"NumChannels", 1}, {"SampleRate", 44100},
               {"CreateDate", "2020:01:01 00:00:00"}};

  auto a = datei_probe(bwf, exif, system_dateisystem());
  EXPECT_EQ(a.start, 3600.0);
  EXPECT_EQ(a.dauer, 1.0);
  EXPECT_EQ(a.tag, "2024-05-17");
  EXPECT_EQ(a.kanaele, 2u);
  EXPECT_EQ(a.abtastrate, 48000u);

  // iXML without bext tells no time of day: the file must not count as starting at midnight.
  auto b = datei_probe(ixml, json{{"Duration", 9.0}}, system_dateisystem());
  EXPECT_EQ(b.start, std::nullopt);
  EXPECT_EQ(b.dauer, 1.0);

  // Not a WAVE file, so every field comes from ExifTool: 05:00:00:00 is 18000 s, and the other
  // tags pass through unchanged.
  auto c = datei_probe(mp3, exif, system_dateisystem());
  EXPECT_EQ(c.start, 5 * 3600.0);
  EXPECT_EQ(c.dauer, 9.0);
  EXPECT_EQ(c.tag, "2020-01-01");
  EXPECT_EQ(c.kanaele, 1u);
  EXPECT_EQ(c.abtastrate, 44100u);
}

// The paths come from two folders and include one that doesn't exist. Results come back one per
// path in the given order, and the missing file gets no start and a zero duration rather than
// being dropped.
TEST(DateienProben, OneRunForFilesOfSeveralFolders) {
  test::TempOrdner tmp;
  test::clip_machen(tmp / "A/tc.mov", {"-timecode", "10:00:00:00", "-metadata", "creation_time=2024-05-17T10:11:12Z"},
                    "25", "2");
  test::bwf_machen(tmp / "B/ton.wav", "Rec", "R", "172800000", "48000", "1");
  std::vector<std::filesystem::path> pfade = {tmp / "B/ton.wav", tmp / "A/tc.mov", tmp / "A/fehlt.mov"};
  auto proben = dateien_proben(pfade, system_dateisystem());
  ASSERT_EQ(proben.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(proben[i].pfad, pfade[i]);

  EXPECT_EQ(proben[0].start, 3600.0);
  EXPECT_NEAR(proben[0].dauer, 1.0, 1e-9);
  EXPECT_EQ(proben[0].kanaele, 2u);
  EXPECT_EQ(proben[0].abtastrate, 48000u);
  // The clip's timecode comes from its timecode track; ExifTool only names the track.
  EXPECT_EQ(proben[1].start, 36000.0);
  EXPECT_EQ(proben[1].bildrate, 25.0);
  EXPECT_NEAR(proben[1].dauer, 2.0, 0.05);
  EXPECT_EQ(proben[1].tag, "2024-05-17");
  EXPECT_EQ(proben[2].start, std::nullopt);
  EXPECT_EQ(proben[2].dauer, 0.0);

  EXPECT_TRUE(dateien_proben({}, system_dateisystem()).empty());
}

// The WAVE file, names or folders starting with a dot, and the recycle folder are left out, and
// extensions count in either case. Paths sort with capitals first, so B/ precedes a/ and a/
// precedes b/. A missing folder gives an empty list.
TEST(BildDateienSortiert, PictureFilesInPathOrder) {
  test::TempOrdner tmp;
  for (const char* name : {"b/Z.MOV", "a/y.mp4", "a/x.braw", "B/c.mxf", ".hidden/d.mov", "a/.e.mov", "a/s.wav",
                           "$RECYCLE.BIN/f.mov"})
    tmp.datei(name, "x");
  auto dateien = bild_dateien_sortiert(tmp.pfad(), system_dateisystem());
  std::vector<std::filesystem::path> erwartet = {tmp / "B/c.mxf", tmp / "a/x.braw", tmp / "a/y.mp4",
                                                 tmp / "b/Z.MOV"};
  EXPECT_EQ(dateien, erwartet);
  EXPECT_TRUE(bild_dateien_sortiert(tmp / "fehlt", system_dateisystem()).empty());
}

}  // namespace
}  // namespace ovrel
