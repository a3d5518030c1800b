/*
 * Tests the edit XML written for one card: its bins, its clips and its all-clips sequence, the
 * file name built from production, operator and card number, and how the file is placed on disk.
 * One suite reads real media files from a card and checks the written durations against ffprobe.
 * The other tests feed hand-made Clip values and either compare the text exactly or check error
 * cases. Clips without a frame rate or without a duration are left out.
 */
#include "schnitt/schnitt_xml.h"

#include <gtest/gtest.h>

#include <cmath>

#include "detect/clips.h"
#include "medien_fixture.h"
#include "schnitt/bildrate.h"
#include "temp_ordner.h"
#include "xmeml_pruefen.h"

namespace ovrel {
namespace {

// Asks ffprobe for the container duration as a bare number of seconds. The "file:" prefix keeps a
// name containing ':' from being read as a protocol. Gives -1 when ffprobe can't run or exits with
// an error.
double ffprobe_dauer(const std::filesystem::path& datei) {
  auto r = prozess_ausfuehren(
      {"ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", "file:" + datei.string()}});
  return r && r->exit_code == 0 ? std::stod(r->ausgabe) : -1;
}

// A card made once for the suite: clips at 25, 23.976 and 29.97 frames per
// second, two with timecode, a sound file and a name that needs escaping.
class SchnittXmlKarte : public ::testing::Test {
 protected:
  // Built once for all tests in the suite. The folders are held through pointers, so they live
  // from here until TearDownTestSuite frees them in reverse order.
  static void SetUpTestSuite() {
    karte_ = new test::TempOrdner;
    vorschau_ = new test::TempOrdner;
    test::clip_machen(*karte_ / "CLIP/A001.mov", {"-timecode", "01:00:00:12"}, "25", "2");
    test::clip_machen(*karte_ / "CLIP/B002.mp4", {}, "24000/1001", "1");
    test::clip_machen(*karte_ / "CLIP/C003.mov", {"-timecode", "10:00:00:00"}, "30000/1001", "1");
    test::clip_machen(*karte_ / "Takes/Käse & <Brot>.mov", {}, "25", "1");
    test::bwf_machen(*karte_ / "Sound/T001.WAV", "Rec", "R1", "0", "48000", "1");
    // Every test in the suite shares this clip list. Previews go to their own folder.
    clips_ = new std::vector<Clip>(clips_lesen(karte_->pfad(), vorschau_->pfad(), system_dateisystem()));
  }
  static void TearDownTestSuite() {
    delete clips_;
    delete vorschau_;
    delete karte_;
  }
  static inline test::TempOrdner* karte_ = nullptr;
  static inline test::TempOrdner* vorschau_ = nullptr;
  static inline std::vector<Clip>* clips_ = nullptr;
};

TEST_F(SchnittXmlKarte, ImportableFileWithEveryPictureClip) {
  test::TempOrdner videos;
  // The production is given with blanks around it, and the card number is 3. The result names the
  // production Harbour and pads the card number to 03.
  auto ergebnis = schnitt_xml_schreiben("  Harbour  ", "Ilvy", 3, karte_->pfad(), *clips_, videos / "Harbour", system_dateisystem());
  ASSERT_TRUE(ergebnis.has_value()) << ergebnis.error();
  // Four picture clips; the sound file is not counted.
  EXPECT_EQ(ergebnis->clips, 4u);
  EXPECT_EQ(ergebnis->pfad, videos / "Harbour" / "Harbour \u2013 Ilvy Card 03.xml");

  pugi::xml_document dok;
  ASSERT_NO_FATAL_FAILURE(test::xmeml_pruefen(ergebnis->pfad, dok));
  auto bins = dok.child("xmeml").child("bin");
  EXPECT_STREQ(bins.child_value("name"), "Harbour");
  auto karte = bins.child("children").child("bin").child("children").child("bin");
  EXPECT_STREQ(karte.child_value("name"), "Ilvy Card 03");

  std::uint64_t summe = 0;
  std::size_t n = 0;
  for (auto clip : karte.child("children").children("clip")) {
    ++n;
    auto datei = clip.child("media").child("video").child("track").child("clipitem").child("file");
    auto pfad = test::url_pfad(datei.child_value("pathurl"));
    double tb = datei.child("rate").child("timebase").text().as_double();
    auto d = datei.child("duration").text().as_ullong();
    // Each file's duration in frames is its timebase times its real length, within one frame. For
    // 23.976 fps that timebase is 24.
    EXPECT_NEAR(static_cast<double>(d), std::round(tb * ffprobe_dauer(pfad)), 1.0) << pfad;
    EXPECT_STREQ(clip.child_value("name"), datei.child_value("name"));
    summe += d;
  }
  EXPECT_EQ(n, 4u);
  auto folge = karte.child("children").child("sequence");
  EXPECT_STREQ(folge.child_value("name"), "Ilvy Card 03 \u2013 all clips");
  // The sequence lays the clips end to end, so its length is the sum of their frame counts.
  EXPECT_EQ(folge.child("duration").text().as_ullong(), summe);
  EXPECT_EQ(folge.child("media").child("video").child("format").child("samplecharacteristics").child("width")
                .text().as_uint(), 64u);

  auto text = test::lesen(ergebnis->pfad);
  EXPECT_NE(text.find("<name>A001.mov</name><pathurl>file://localhost"), std::string::npos);
  // 01:00:00:12 at 25 fps is 3600 × 25 + 12 = 90012 frames.
  EXPECT_NE(text.find("<string>01:00:00:12</string><frame>90012</frame>"), std::string::npos);
  EXPECT_NE(text.find("<timebase>24</timebase><ntsc>TRUE</ntsc>"), std::string::npos);
  // The same name is XML-escaped in <name> and percent-encoded in the path URL.
  EXPECT_NE(text.find("<name>Käse &amp; &lt;Brot&gt;.mov</name>"), std::string::npos);
  EXPECT_NE(text.find("K%C3%A4se%20%26%20%3CBrot%3E.mov"), std::string::npos);
  EXPECT_EQ(text.find("T001"), std::string::npos);
}

TEST_F(SchnittXmlKarte, SecondWriteOfTheSameCardReplacesTheFirst) {
  test::TempOrdner videos;
  ASSERT_TRUE(schnitt_xml_schreiben("P", "N", 1, karte_->pfad(), *clips_, videos.pfad(), system_dateisystem()).has_value());
  auto erster = test::lesen(videos / "P \u2013 N Card 01.xml");
  std::vector<Clip> weniger(clips_->begin(), clips_->begin() + 1);
  auto zweiter = schnitt_xml_schreiben("P", "N", 1, karte_->pfad(), weniger, videos.pfad(), system_dateisystem());
  ASSERT_TRUE(zweiter.has_value()) << zweiter.error();
  EXPECT_EQ(zweiter->pfad, videos / "P \u2013 N Card 01.xml");
  // The second run holds only one clip, so its text must differ. The single directory entry shows
  // that it overwrote the first file and left nothing beside it.
  EXPECT_NE(test::lesen(videos / "P \u2013 N Card 01.xml"), erster);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(videos.pfad()), {}), 1);
}

// Names XML 1.0 can't carry (control characters) in a clip, the operator and
// the production: the file is well-formed, the
// names show them escaped as the card-log report does ("\x07"), and every
// path URL still opens its file.
TEST(SchnittXml, NamesXmlCanNotCarryStayWellFormed) {
  test::TempOrdner karte, vorschau, videos;
  test::clip_machen(karte / "CLIP/Bell\x07\x01.mov", {}, "25", "1");
  // The literal is split so that the \x1b escape ends there; otherwise 001 would be read as more
  // hex digits.
  test::clip_machen(karte / "CLIP/A\x1b" "001.mov", {}, "25", "1");
  auto clips = clips_lesen(karte.pfad(), vorschau.pfad(), system_dateisystem());
  ASSERT_EQ(clips.size(), 2u);
  auto r = schnitt_xml_schreiben("Harbour\x07", "Il\x1bvy", 1, karte.pfad(), clips, videos.pfad(), system_dateisystem());
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->clips, 2u);
  // In the file name, each control character becomes '-'.
  EXPECT_EQ(r->pfad, videos / "Harbour- \u2013 Il-vy Card 01.xml");
  pugi::xml_document dok;
  ASSERT_NO_FATAL_FAILURE(test::xmeml_pruefen(r->pfad, dok));
  auto text = test::lesen(r->pfad);
  EXPECT_NE(text.find("<name>Bell\\x07\\x01.mov</name>"), std::string::npos) << text;
  EXPECT_NE(text.find("<name>A\\x1B001.mov</name>"), std::string::npos) << text;
  EXPECT_NE(text.find("<name>Il\\x1Bvy Card 01</name>"), std::string::npos) << text;
  EXPECT_NE(text.find("<name>Harbour\\x07</name>"), std::string::npos) << text;
  // Path URLs carry the raw bytes percent-encoded, so they still point at the real files.
  EXPECT_NE(text.find("Bell%07%01.mov"), std::string::npos);
  EXPECT_NE(text.find("A%1B001.mov"), std::string::npos);
}

// Builds a Clip with a fixed 1920 × 1080 picture; the timecode defaults to empty.
Clip clip(std::string name, double dauer, double fps, std::string timecode = {}) {
  return Clip{.name = std::move(name), .dauer = dauer, .breite = 1920, .hoehe = 1080, .fps = fps,
              .timecode = std::move(timecode)};
}

TEST(SchnittXml, ExactDocument) {
  // C0002.WAV has no frame rate and C0004.mov has no duration, so both are left out. C0003.mxf
  // lasts 0.01 s at 25 fps, a quarter of a frame, yet still gets duration 1. Its unreadable
  // timecode gives no timecode element.
  std::vector<Clip> clips = {clip("A/C0001.MP4", 10, 23.976, "01:00:00:00"), clip("A/C0002.WAV", 5, 0),
                             clip("C0003.mxf", 0.01, 25, "kaputt"), clip("C0004.mov", 0, 25)};
  const std::string r24 = "<rate><timebase>24</timebase><ntsc>TRUE</ntsc></rate>";
  const std::string r25 = "<rate><timebase>25</timebase><ntsc>FALSE</ntsc></rate>";
  const std::string media = "<media><video><samplecharacteristics><width>1920</width><height>1080</height>"
                            "</samplecharacteristics></video><audio><channelcount>2</channelcount></audio></media>";
  // <name> shows only the file name part, while pathurl joins it to the card root /c. 10 s at
  // 23.976 fps gives 240 frames, 01:00:00:00 at timebase 24 gives frame 86400, and ids count only
  // the kept clips. The sequence takes its rate and size from the first clip, places C0003 at 240
  // and refers back to each file by id.
  std::string erwartet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\">\n"
      "<bin><name>P&amp;Q</name><children>\n<bin><name>Ilvy</name><children>\n"
      "<bin><name>Ilvy Card 07</name><children>\n"
      "<clip id=\"clip-1\"><name>C0001.MP4</name><duration>240</duration>" + r24 +
      "<media><video><track><clipitem id=\"clipitem-1\"><name>C0001.MP4</name><duration>240</duration>" + r24 +
      "<start>0</start><end>240</end><in>0</in><out>240</out><file id=\"file-1\"><name>C0001.MP4</name>"
      "<pathurl>file://localhost/c/A/C0001.MP4</pathurl>" + r24 + "<duration>240</duration><timecode>" + r24 +
      "<string>01:00:00:00</string><frame>86400</frame><displayformat>NDF</displayformat></timecode>" + media +
      "</file></clipitem></track></video></media></clip>\n"
      "<clip id=\"clip-2\"><name>C0003.mxf</name><duration>1</duration>" + r25 +
      "<media><video><track><clipitem id=\"clipitem-2\"><name>C0003.mxf</name><duration>1</duration>" + r25 +
      "<start>0</start><end>1</end><in>0</in><out>1</out><file id=\"file-2\"><name>C0003.mxf</name>"
      "<pathurl>file://localhost/c/C0003.mxf</pathurl>" + r25 + "<duration>1</duration>" + media +
      "</file></clipitem></track></video></media></clip>\n"
      "<sequence id=\"sequence-1\"><name>Ilvy Card 07 \u2013 all clips</name><duration>241</duration>" + r24 +
      "<media><video><format><samplecharacteristics>" + r24 +
      "<width>1920</width><height>1080</height></samplecharacteristics></format><track>\n"
      "<clipitem id=\"seqitem-1\"><name>C0001.MP4</name><duration>240</duration>" + r24 +
      "<start>0</start><end>240</end><in>0</in><out>240</out><file id=\"file-1\"/></clipitem>\n"
      "<clipitem id=\"seqitem-2\"><name>C0003.mxf</name><duration>1</duration>" + r25 +
      "<start>240</start><end>241</end><in>0</in><out>1</out><file id=\"file-2\"/></clipitem>\n"
      "</track></video></media></sequence>\n"
      "</children></bin>\n</children></bin>\n</children></bin>\n</xmeml>\n";
  // The production is trimmed and its '&' escaped.
  EXPECT_EQ(schnitt_xml_text(" P&Q ", "Ilvy", 7, "/c", clips), erwartet);
}

TEST(SchnittXml, NoReadableClipsTouchesNothing) {
  test::TempOrdner tmp;
  // An empty list and a list of only unusable clips give the same error.
  for (const auto& clips : {std::vector<Clip>{}, std::vector<Clip>{clip("a.flac", 3, 0), clip("b.mov", 0, 25)}}) {
    auto r = schnitt_xml_schreiben("P", "N", 1, "/c", clips, tmp / "aus", system_dateisystem());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "no readable clips on this card");
  }
  // On failure the output folder is not created.
  EXPECT_FALSE(std::filesystem::exists(tmp / "aus"));
}

TEST(SchnittXml, NamePartsCanNotLeaveTheFolder) {
  test::TempOrdner tmp;
  auto r = schnitt_xml_schreiben(" ../Take 1? ", "../../x", 2, "/c", {clip("a.mov", 1, 25)}, tmp / "aus", system_dateisystem());
  ASSERT_TRUE(r.has_value()) << r.error();
  // Slashes in production and operator become '-', so the file stays directly in aus. The card
  // number is padded to 02.
  EXPECT_EQ(r->pfad, tmp / "aus" / "..-Take 1- \u2013 ..-..-x Card 02.xml");
  EXPECT_TRUE(std::filesystem::exists(r->pfad));
}

}  // namespace
}  // namespace ovrel
