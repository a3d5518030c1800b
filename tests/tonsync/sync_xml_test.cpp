/*
 * Checks the xmeml text that sync_xml_text builds from sound-to-clip matches and video probes, and
 * the file that sync_xml_schreiben writes from real test media. Matches are built by hand with
 * treffer and video. Each result is parsed once into a Dokument and read by element ids such as
 * st1-0, vfile-0, tfile-0 and sync-alle. All traced numbers are frames at 25 fps, so one second is
 * 25 frames.
 */
#include "tonsync/sync_xml.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "temp_ordner.h"
#include "ton_medien.h"
#include "tonsync/timecode_abgleich.h"
#include "tonsync/wellenform_abgleich.h"
#include "xmeml_pruefen.h"

namespace ovrel {
namespace {

// Builds a match whose sound file starts at 43200 s. versatz is how far the sound starts after the
// clip, and it is negative when the sound starts before the clip.
SyncTreffer treffer(std::string clip, std::string ton, double versatz, double ton_dauer, std::uint32_t kanaele = 2,
                    std::uint32_t abtastrate = 48000) {
  SyncTreffer t;
  t.clip.pfad = std::move(clip);
  t.ton = DateiProbe{.start = 43200.0, .pfad = std::move(ton), .dauer = ton_dauer, .kanaele = kanaele,
                     .abtastrate = abtastrate};
  t.versatz = versatz;
  return t;
}

// The start of 90000 frames at 25 fps is 3600 s, which is why vfile-0 shows the timecode
// 01:00:00:00.
VideoProbe video(std::string pfad, std::uint64_t frames) {
  return VideoProbe{.pfad = std::move(pfad), .zaehler = 1, .nenner = 25, .dauer = frames, .start = 90000,
                    .breite = 3840, .hoehe = 2160};
}

// Keeps the raw text beside the parsed tree, so tests can search the written bytes as well as
// query nodes.
struct Dokument {
  std::string text;
  pugi::xml_document dok;
  explicit Dokument(std::string t) : text(std::move(t)) { EXPECT_TRUE(dok.load_string(text.c_str())) << text; }
  pugi::xml_node id(const std::string& id) const {
    return dok.select_node(("//*[@id='" + id + "']").c_str()).node();
  }
  std::uint64_t zahl(const std::string& id, const char* feld) const { return id_voll(id).child(feld).text().as_ullong(); }
  // Returns the first element with that id that has children, so a full definition is found rather
  // than a later empty reference; zahl reads its fields through this.
  pugi::xml_node id_voll(const std::string& i) const {
    for (auto n : dok.select_nodes(("//*[@id='" + i + "']").c_str()))
      if (n.node().first_child()) return n.node();
    return {};
  }
};

TEST(SyncXml, SoundLinesUpAtAFrameBoundary) {
  // D has a sample rate of 0 and only 8 s of sound.
  std::vector<SyncTreffer> t = {treffer("/c/A.mov", "/t/T1.wav", 2.5, 60), treffer("/c/B.mov", "/t/T2.wav", 2.0, 60),
                                treffer("/c/C.mov", "/t/T3.wav", -10, 60), treffer("/c/D.mov", "/t/T4.wav", -10, 8, 2, 0)};
  std::vector<VideoProbe> v = {video("/c/A.mov", 250), video("/c/B.mov", 250), video("/c/C.mov", 2000),
                               video("/c/D.mov", 250)};
  Dokument d(sync_xml_text("P", "Synced \u00b7 Ilvy Card 03", t, v));

  // +2.5 s at 25 fps: frame 63, 0.02 s of the sound skipped, in point round(0.5) = 1.
  EXPECT_EQ(d.zahl("st1-0", "start"), 63u);
  EXPECT_EQ(d.zahl("st1-0", "in"), 1u);
  // The clip is 250 frames long, so the sound item ends where the clip does.
  EXPECT_EQ(d.zahl("st1-0", "end"), 250u);
  // out = in + (end − start) = 1 + (250 − 63) = 188.
  EXPECT_EQ(d.zahl("st1-0", "out"), 188u);
  // duration is the whole sound file: 60 s × 25 = 1500 frames.
  EXPECT_EQ(d.zahl("st1-0", "duration"), 1500u);
  // Exactly +2.0 s stays on frame 50.
  EXPECT_EQ(d.zahl("st1-1", "start"), 50u);
  EXPECT_EQ(d.zahl("st1-1", "in"), 0u);
  // -10 s: the sound's first 10 s are skipped; 50 s remain.
  EXPECT_EQ(d.zahl("st1-2", "start"), 0u);
  // The skipped 10 s give in = 10 × 25 = 250 frames.
  EXPECT_EQ(d.zahl("st1-2", "in"), 250u);
  // The remaining 50 s are 1250 frames, which fits inside the 2000-frame clip, so the sound's end
  // sets end.
  EXPECT_EQ(d.zahl("st1-2", "end"), 1250u);
  // An 8 s sound that starts 10 s before the clip covers none of it.
  EXPECT_FALSE(d.id("sync-3"));
  // D's video file element is left out as well.
  EXPECT_FALSE(d.id("vfile-3"));

  auto alle = d.id("sync-alle");
  EXPECT_STREQ(alle.child_value("name"), "Synced \u00b7 Ilvy Card 03 \u2013 all synced clips");
  // A, B and C laid end to end give 250 + 250 + 2000 = 2500 frames; D adds nothing.
  EXPECT_EQ(alle.child("duration").text().as_ullong(), 2500u);
  // C's video item starts after A and B, at 250 + 250 = 500.
  EXPECT_EQ(d.zahl("av-2", "start"), 500u);
  EXPECT_EQ(d.zahl("at1-2", "start"), 500u);
  // B's sound sits at B's place of 250 plus its own 50-frame offset.
  EXPECT_EQ(d.zahl("at1-1", "start"), 250u + 50u);
  auto spuren = alle.child("media").child("audio").children("track");
  EXPECT_EQ(std::distance(spuren.begin(), spuren.end()), 4);
  auto format = alle.child("media").child("video").child("format").child("samplecharacteristics");
  // The width comes from the video probes' 3840; the empty case below falls back to 1920.
  EXPECT_EQ(format.child("width").text().as_uint(), 3840u);

  auto datei = d.id_voll("vfile-0");
  EXPECT_STREQ(datei.child_value("pathurl"), "file://localhost/c/A.mov");
  EXPECT_STREQ(datei.child("timecode").child_value("string"), "01:00:00:00");
  auto ton = d.id_voll("tfile-0");
  EXPECT_EQ(ton.child("media").child("audio").child("samplecharacteristics").child("samplerate").text().as_uint(),
            48000u);
  // 43200 s is exactly twelve hours, so the sound file reads 12:00:00:00.
  EXPECT_STREQ(ton.child("timecode").child_value("string"), "12:00:00:00");
}

TEST(SyncXml, OneSoundFileForThreeClipsAndGapsInIds) {
  // Three matches point to one 12-channel sound file with a sample rate of 0.
  std::vector<SyncTreffer> t = {treffer("/c/A.mov", "/t/T.wav", 1, 600, 12, 0),
                                treffer("/c/B.mov", "/t/T.wav", 2, 600, 12, 0),
                                treffer("/c/C.mov", "/t/T.wav", 3, 600, 12, 0)};
  // B has no video probe, so its pair is not written. Ids keep each match's index, giving vfile-0
  // and vfile-2 but no vfile-1.
  Dokument d(sync_xml_text("P", "S", t, {video("/c/A.mov", 250), video("/c/C.mov", 250)}));
  EXPECT_TRUE(d.id("vfile-0"));
  EXPECT_FALSE(d.id("vfile-1"));
  EXPECT_TRUE(d.id("vfile-2"));
  auto voll = d.id_voll("tfile-0");
  ASSERT_TRUE(voll);
  // Eight sound clipitems per written pair, in its own sequence and in the all-synced one.
  EXPECT_EQ(d.dok.select_nodes("//file[@id='tfile-0']").size(), 32u);
  // The file element keeps all 12 channels, even though each pair gets only eight sound items.
  EXPECT_EQ(voll.child("media").child("audio").child("channelcount").text().as_uint(), 12u);
  // A sample rate of 0 in the probe is written as 48000.
  EXPECT_EQ(voll.child("media").child("audio").child("samplecharacteristics").child("samplerate").text().as_uint(),
            48000u);
  // Sound items stop at st8 for this 12-channel file.
  EXPECT_TRUE(d.id("st8-2"));
  EXPECT_FALSE(d.id("st9-2"));
  // The second pair refers to the sound file of the first.
  EXPECT_EQ(d.text.find("<file id=\"tfile-2\""), std::string::npos);
  // The file's full definition comes first in the text, and every later use is an empty reference
  // to it.
  EXPECT_LT(d.text.find("<file id=\"tfile-0\"><name>"), d.text.find("<file id=\"tfile-0\"/>"));
}

TEST(SyncXml, NoPairWrittenLeavesTheEmptyAllSyncedSequence) {
  // The single match's 8 s of sound ends 2 s before the clip starts, so no pair is written.
  Dokument d(sync_xml_text(" Night Shoot ", "S", {treffer("/c/A.mov", "/t/T.wav", -10, 8)}, {video("/c/A.mov", 250)}));
  auto alle = d.id("sync-alle");
  EXPECT_EQ(alle.child("duration").text().as_ullong(), 0u);
  // Leading and trailing spaces of the project name are dropped in the bin name.
  EXPECT_NE(d.text.find("<bin><name>Night Shoot</name>"), std::string::npos);
  // With no video to take a format from, 25 fps and 1920×1080 are written.
  EXPECT_NE(d.text.find("<rate><timebase>25</timebase><ntsc>FALSE</ntsc></rate><media><video><format>"
                        "<samplecharacteristics><rate><timebase>25</timebase><ntsc>FALSE</ntsc></rate>"
                        "<width>1920</width><height>1080</height>"),
            std::string::npos);
  EXPECT_NE(d.text.find("<track>\n</track></video><audio></audio>"), std::string::npos);
}

TEST(SyncXmlSchreiben, RealClipsGiveAnImportableFile) {
  const auto& m = test::ton_medien();
  auto proben = dateien_proben({m.timecode, m.rekorder}, system_dateisystem());
  // The timecode clip at 12:00:05 is matched against the recording that starts at 12:00:00.
  auto t = timecode_abgleich({proben[1]}, proben[0]);
  ASSERT_TRUE(t.has_value());
  EXPECT_DOUBLE_EQ(t->versatz, -5.0);
  test::TempOrdner videos;
  auto pfad = sync_xml_schreiben("  Night Shoot ", "Synced \u00b7 Ilvy Card 03", {*t}, videos / "Night Shoot", system_dateisystem());
  ASSERT_TRUE(pfad.has_value()) << pfad.error().text;
  // The file name joins the trimmed project name and the sync name with an en dash.
  EXPECT_EQ(pfad->pfad, videos / "Night Shoot" / "Night Shoot \u2013 Synced \u00b7 Ilvy Card 03.xml");
  // Only the clip read while writing is listed, not the sound file.
  EXPECT_EQ(pfad->gelesen, std::vector<std::filesystem::path>{m.timecode});
  pugi::xml_document dok;
  ASSERT_NO_FATAL_FAILURE(test::xmeml_pruefen(pfad->pfad, dok));
  auto ton = dok.select_node("//clipitem[@id='st1-0']").node();
  EXPECT_EQ(ton.child("start").text().as_uint(), 0u);
  // 5 s × 25 = 125 frames of the recording are skipped.
  EXPECT_EQ(ton.child("in").text().as_uint(), 125u);
  EXPECT_EQ(ton.child("end").text().as_uint(), 250u);
  EXPECT_STREQ(dok.select_node("//file[@id='vfile-0']/timecode/string").node().text().get(), "12:00:05:00");

  // Writing again with the same names gives the same path and replaces the file, so the folder
  // holds one file.
  auto nochmal = sync_xml_schreiben("Night Shoot", "Synced \u00b7 Ilvy Card 03", {*t}, videos / "Night Shoot", system_dateisystem());
  ASSERT_TRUE(nochmal.has_value()) << nochmal.error().text;
  EXPECT_EQ(nochmal->pfad, pfad->pfad);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(videos / "Night Shoot"), {}), 1);

  // A clip path that cannot be read leaves no pair to write.
  auto ohne = sync_xml_schreiben("P", "S", {treffer("/nicht/da.mov", "/t/T.wav", 0, 10)}, videos / "P", system_dateisystem());
  ASSERT_FALSE(ohne.has_value());
  EXPECT_EQ(ohne.error().text, "no readable clips");
  EXPECT_FALSE(ohne.error().zu_spaet);
  // The write fails before the target folder is made.
  EXPECT_FALSE(std::filesystem::exists(videos / "P"));
}

}  // namespace
}  // namespace ovrel
