/*
 * Tests helpers that turn tool metadata into display values: codec names, sound descriptions and
 * timecodes. It also tests lookups in parsed JSON, the folding of frame sequences into one item,
 * and the extension filters. At the end it walks a card folder with the real file system.
 */
#include "detect/clip_werte.h"
#include "detect/medien_filter.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(ClipWerte, CodecNames) {
  struct Fall { const char* code; const char* name; };
  // Known four-character codes map to names. Others, including the same code in capitals, with a
  // trailing space, or empty, pass through unchanged.
  for (auto [code, name] : {Fall{"avc1", "H.264"}, Fall{"avc3", "H.264"}, Fall{"hvc1", "H.265"},
                            Fall{"hev1", "H.265"}, Fall{"apch", "ProRes 422 HQ"}, Fall{"apcn", "ProRes 422"},
                            Fall{"apcs", "ProRes 422 LT"}, Fall{"apco", "ProRes 422 Proxy"},
                            Fall{"ap4h", "ProRes 4444"}, Fall{"ap4x", "ProRes 4444 XQ"}, Fall{"aprn", "ProRes RAW"},
                            Fall{"aprh", "ProRes RAW"}, Fall{"AVC1", "AVC1"}, Fall{"XAVC", "XAVC"},
                            Fall{"avc1 ", "avc1 "}, Fall{"", ""}})
    EXPECT_EQ(codec_name(code), name) << code;
}

TEST(ClipWerte, SoundDescriptions) {
  // The format is shown in capitals, and 44100 Hz becomes "44.1 kHz". Zero rate, bit depth or
  // channel count leaves that part out.
  EXPECT_EQ(ton_beschreibung("wav", 48000, 24, 2), "WAV · 48 kHz · 24-bit · 2 ch");
  EXPECT_EQ(ton_beschreibung("Wav", 44100, 16, 1), "WAV · 44.1 kHz · 16-bit · 1 ch");
  EXPECT_EQ(ton_beschreibung("flac", 96000, 0, 0), "FLAC · 96 kHz");
  EXPECT_EQ(ton_beschreibung("mp3", 0, 0, 2), "MP3 · 2 ch");
  EXPECT_EQ(ton_beschreibung("bwf", 0, 0, 0), "BWF");
}

TEST(ClipWerte, Timecodes) {
  // 172800000 samples / 48000 = 3600 s, one hour.
  EXPECT_EQ(bext_timecode(172'800'000, 48000), "01:00:00");
  // 25 h 1 min 1 s plus 47999 samples (under a second, dropped) wraps past 24 h to 01:01:01.
  EXPECT_EQ(bext_timecode(48000ULL * (25 * 3600 + 61) + 47999, 48000), "01:01:01");  // past midnight wraps
  // 0.48 s × 25 fps = 12 frames.
  EXPECT_EQ(start_timecode(3600.48, 25), "01:00:00:12");
  EXPECT_EQ(start_timecode(60.0, 29.97), "00:01:00:00");  // frame base 30
  // Rate 0: 10.4 s is taken at one frame per second, and the 0.4 is dropped.
  EXPECT_EQ(start_timecode(10.4, 0), "00:00:10:00");  // no rate: one frame per second
  EXPECT_EQ(start_timecode(36000.48, 25), "10:00:00:12");
}

TEST(ClipWerte, JsonNumbersAndTexts) {
  nlohmann::json o = {{"Duration", 1.5}, {"W", "1920"}, {"X", "12abc"}, {"B", true}, {"C", " avc1 "},
                      {"E", "  "}, {"N", 5}};
  // Numbers and fully numeric strings count. Partly numeric strings, booleans, missing keys and a
  // null document give 0.
  EXPECT_EQ(json_zahl(o, "Duration"), 1.5);
  EXPECT_EQ(json_zahl(o, "W"), 1920);
  EXPECT_EQ(json_zahl(o, "X"), 0);
  EXPECT_EQ(json_zahl(o, "B"), 0);
  EXPECT_EQ(json_zahl(o, "missing"), 0);
  EXPECT_EQ(json_zahl(nlohmann::json(), "Duration"), 0);
  // The first key holding a string that isn't blank wins, trimmed. "E" is blank and "N" is a
  // number, so " avc1 " gives "avc1".
  EXPECT_EQ(json_erster_text(o, {"E", "N", "C"}), "avc1");
  EXPECT_EQ(json_erster_text(o, {"E", "N"}), "");
}

TEST(ClipWerte, SequenceFolding) {
  // Frame counts per folder, as the card walk would gather them.
  std::map<std::filesystem::path, std::uint64_t> bilder = {{"/k/A", 30}, {"/k/B", 23}, {"/k/DCIM/C", 40}};
  std::set<std::filesystem::path> gelistet;
  // The first frame of a listed folder stands for all 30; a later frame of the same folder returns
  // nothing.
  auto erster = bildfolge_zaehlen(bilder, gelistet, "/k/A/A_0001.dng");
  ASSERT_TRUE(erster);
  EXPECT_EQ(erster->bilder, 30u);
  EXPECT_FALSE(bildfolge_zaehlen(bilder, gelistet, "/k/A/A_0002.dng"));
  EXPECT_EQ(bildfolge_zaehlen(bilder, gelistet, "/k/A/clip.mov")->bilder, 0u);  // not a frame
  // A folder of 23 frames isn't folded: the frame is its own item with count 0, as are a non-frame
  // file and a frame under DCIM.
  EXPECT_EQ(bildfolge_zaehlen(bilder, gelistet, "/k/B/B_0001.dng")->bilder, 0u);  // 23 frames
  EXPECT_EQ(bildfolge_zaehlen(bilder, gelistet, "/k/DCIM/C/IMG_1.DNG")->bilder, 0u);

  EXPECT_TRUE(ist_sequenzbild("/k/A/x.ARI"));
  // A DCIM folder, in any case, holds no sequence frames.
  EXPECT_FALSE(ist_sequenzbild("/k/dcim/x.dng"));
  EXPECT_FALSE(ist_sequenzbild("/k/A/x.mov"));
}

TEST(MedienFilter, Extensions) {
  // The extension is lowercased. A name that is only a dot and letters has none, no dot gives
  // none, and a trailing dot gives an empty one.
  EXPECT_EQ(medien_endung("a/B.MoV"), "mov");
  EXPECT_EQ(medien_endung("a/.mp4"), std::nullopt);
  EXPECT_EQ(medien_endung("a/name"), std::nullopt);
  EXPECT_EQ(medien_endung("a/name."), "");
  // A name that isn't UTF-8 still has its extension: the clip is a clip.
  EXPECT_EQ(medien_endung(std::string("a/\xff.mp4")), "mp4");
  // An extension that isn't UTF-8 counts as none.
  EXPECT_EQ(medien_endung(std::string("a/x.mp\xff")), std::nullopt);
  for (const char* ton : {"x.wav", "x.BWF", "x.w64", "x.aif", "x.mp3", "x.rf64", "x.aiff", "x.flac"})
    EXPECT_TRUE(ist_tondatei(ton)) << ton;
  EXPECT_FALSE(ist_tondatei("x.mp4"));
  // Recording files are clips and sound files together; "xml" is neither.
  EXPECT_TRUE(ist_aufnahmedatei("x.R3D"));
  EXPECT_TRUE(ist_aufnahmedatei("x.wav"));
  EXPECT_FALSE(ist_aufnahmedatei("x.xml"));
}

}  // namespace
}  // namespace ovrel

#include "temp_ordner.h"

namespace ovrel {
namespace {

// Paths relative to the card, with '/' separators and sorted, compare regardless of walk order.
std::vector<std::string> relativ(std::vector<std::filesystem::path> pfade, const std::filesystem::path& basis) {
  std::vector<std::string> aus;
  for (auto& p : pfade) aus.push_back(p.lexically_relative(basis).generic_string());
  std::sort(aus.begin(), aus.end());
  return aus;
}

TEST(MedienFilter, Walks) {
  test::TempOrdner karte;
  // The card holds hidden files, system and trash folders, an ascmhl folder and a file named
  // ascmhl, a still, and a deep nesting.
  for (const char* datei : {"A/clip.MOV", "A/b/c/d/e/f/g/deep.mxf", "A/take.wav", "A/photo.jpg", "A/.hidden.mp4",
                            ".Trashes/x.mov", "$RECYCLE.BIN/y.mov", "System Volume Information/z.mp4",
                            "ascmhl/0001.mov", "A/ascmhl", "B.braw", "C.R3D"})
    karte.datei(datei, "x");
  // Links to a folder and to a clip, neither of which the walks follow.
  std::filesystem::create_directory_symlink(karte / "A", karte / "link");
  std::filesystem::create_symlink(karte / "B.braw", karte / "link.mp4");

  // Clips are video and sound files at any depth, without hidden files, system folders, the ascmhl
  // folder, stills or links.
  EXPECT_EQ(relativ(clip_dateien(karte.pfad(), system_dateisystem()), karte.pfad()),
            (std::vector<std::string>{"A/b/c/d/e/f/g/deep.mxf", "A/clip.MOV", "A/take.wav", "B.braw", "C.R3D"}));
  // Pictures leave out the sound file but take the movie in the ascmhl folder.
  EXPECT_EQ(relativ(bild_dateien(karte.pfad(), system_dateisystem()), karte.pfad()),
            (std::vector<std::string>{"A/b/c/d/e/f/g/deep.mxf", "A/clip.MOV", "B.braw", "C.R3D", "ascmhl/0001.mov"}));
  // A missing folder gives an empty list, not an error.
  EXPECT_TRUE(clip_dateien(karte / "missing", system_dateisystem()).empty());
}

}  // namespace
}  // namespace ovrel
