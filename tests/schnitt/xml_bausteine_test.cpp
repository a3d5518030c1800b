/*
 * Tests the pieces a synced edit XML is put together from: file elements written in full only
 * once, the clipitems for one video clip with its matching sound file, and track wrapping.
 */
#include "schnitt/xml_bausteine.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(DateiElement, FullElementOnceThenReferences) {
  std::vector<std::string> geschrieben;
  // The first use of an id gives the full element and records the id. Later uses give a
  // self-closing reference.
  EXPECT_EQ(datei_element(geschrieben, "tfile-0", "<file id=\"tfile-0\">…</file>"), "<file id=\"tfile-0\">…</file>");
  EXPECT_EQ(datei_element(geschrieben, "vfile-1", "<file id=\"vfile-1\">…</file>"), "<file id=\"vfile-1\">…</file>");
  EXPECT_EQ(datei_element(geschrieben, "tfile-0", "<file id=\"tfile-0\">…</file>"), "<file id=\"tfile-0\"/>");
  EXPECT_EQ(geschrieben, (std::vector<std::string>{"tfile-0", "vfile-1"}));
}

TEST(ClipitemsPaar, CameraChannelsThenOnePerSoundChannel) {
  SyncPaar paar{.video_name = "A<1>.mov", .video_rate = 25, .video_dauer = 100, .nummer = 3,
                .video_datei_id = "vfile-3", .ton_kanaele = 2, .ton_datei_id = "tfile-0", .ton_name = "T&1.wav",
                .ton_versatz = 63, .ton_laenge = 37, .ton_in = 1, .ton_dauer = 1500};
  // Placed at frame 1000; the char 'a' begins every id.
  auto teile = clipitems_paar(paar, 1000, "<VIDEO/>", "<TON/>", 'a');
  const std::string rate = "<rate><timebase>25</timebase><ntsc>FALSE</ntsc></rate>";
  EXPECT_EQ(teile.video, "<clipitem id=\"av-3\"><name>A&lt;1&gt;.mov</name><duration>100</duration>" + rate +
                             "<start>1000</start><end>1100</end><in>0</in><out>100</out><VIDEO/></clipitem>\n");
  // Two camera channels, then one per sound channel: 2 + 2 = 4.
  ASSERT_EQ(teile.audio.size(), 4u);
  EXPECT_EQ(teile.audio[1], "<clipitem id=\"aka2-3\"><name>A&lt;1&gt;.mov</name><duration>100</duration>" + rate +
                                "<start>1000</start><end>1100</end><in>0</in><out>100</out><file id=\"vfile-3\"/>"
                                "<sourcetrack><mediatype>audio</mediatype><trackindex>2</trackindex></sourcetrack>"
                                "</clipitem>\n");
  // The start is 1000 + 63 = 1063 and the end 1063 + 37 = 1100, the same as the video end. out is
  // in 1 + 37 = 38. Only the first sound channel carries the full file text.
  EXPECT_EQ(teile.audio[2], "<clipitem id=\"at1-3\"><name>T&amp;1.wav</name><duration>1500</duration>" + rate +
                                "<start>1063</start><end>1100</end><in>1</in><out>38</out><TON/>"
                                "<sourcetrack><mediatype>audio</mediatype><trackindex>1</trackindex></sourcetrack>"
                                "</clipitem>\n");
  EXPECT_NE(teile.audio[3].find("<file id=\"tfile-0\"/><sourcetrack><mediatype>audio</mediatype><trackindex>2<"),
            std::string::npos);

  paar.ton_kanaele = 0;
  // With no sound channels, only the two camera channels remain.
  EXPECT_EQ(clipitems_paar(paar, 0, "", "", 's').audio.size(), 2u);
}

TEST(SpurVerbinden, WrapsEachText) {
  // An empty list gives an empty text, and each text gets its own track element.
  EXPECT_EQ(spur_verbinden({}), "");
  EXPECT_EQ(spur_verbinden({"a", "b"}), "<track>a</track><track>b</track>");
}

}  // namespace
}  // namespace ovrel
