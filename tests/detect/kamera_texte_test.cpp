/*
 * Tests the text helpers behind camera recognition: json_text, which reads one ExifTool value;
 * ixml_wert and sidecar_attribut, which pull a value out of recorder iXML or a sidecar XML; and
 * clipname_praefix, which takes a clip name's prefix.
 */
#include "detect/kamera_texte.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

using nlohmann::json;
using std::nullopt;

TEST(JsonText, KindsOfValues) {
  struct Fall { json wert; std::optional<std::string> text; };
  // Trimming covers ASCII blanks, U+00A0 and U+3000. All-zero text and the number 0 count as
  // missing, but "0001" is kept. Other numbers become decimal text, and null, booleans, arrays and
  // objects give nothing.
  Fall faelle[] = {
      {" FX6 \t", "FX6"}, {"", nullopt}, {"   ", nullopt}, {"\u00a0A\u3000", "A"},
      {123456, "123456"}, {1.5, "1.5"}, {-7, "-7"},
      {0, nullopt}, {"0", nullopt}, {"0000", nullopt}, {" 000 ", nullopt}, {"0001", "0001"},
      {nullptr, nullopt}, {true, nullopt}, {json::array({"1"}), nullopt}, {json::object({{"a", "1"}}), nullopt},
  };
  for (auto& f : faelle) EXPECT_EQ(json_text(f.wert), f.text) << f.wert.dump();
}

TEST(IxmlUndSidecar, FirstOccurrenceTrimmed) {
  std::string ixml = "<BWFXML><SERIAL_NUMBER> 12345 </SERIAL_NUMBER><SERIAL></SERIAL><X>a</BWFXML>";
  EXPECT_EQ(ixml_wert(ixml, "SERIAL_NUMBER"), "12345");
  EXPECT_EQ(ixml_wert(ixml, "SERIAL"), nullopt);         // empty
  EXPECT_EQ(ixml_wert(ixml, "serial_number"), nullopt);  // case-sensitive
  EXPECT_EQ(ixml_wert(ixml, "X"), "a");
  // An element that is never closed gives nothing.
  EXPECT_EQ(ixml_wert("<A>open", "A"), nullopt);

  std::string xml = R"(<Device manufacturer="Sony" modelName=" PXW-FX6 " serialNo="0123"/>)";
  EXPECT_EQ(sidecar_attribut(xml, "serialNo"), "0123");
  EXPECT_EQ(sidecar_attribut(xml, "modelName"), "PXW-FX6");
  EXPECT_EQ(sidecar_attribut(xml, "serialNumber"), nullopt);
  // The attribute name must be followed directly by =" and its closing quote. A blank value gives
  // nothing too.
  EXPECT_EQ(sidecar_attribut(R"(serialNo = "1")", "serialNo"), nullopt);  // must follow immediately
  EXPECT_EQ(sidecar_attribut(R"(serialNo="  ")", "serialNo"), nullopt);
  EXPECT_EQ(sidecar_attribut(R"(serialNo="12)", "serialNo"), nullopt);
}

TEST(ClipnamePraefix, Examples) {
  struct Fall { const char* pfad; const char* praefix; };
  // The prefix is the stem before its first digit, with trailing blanks trimmed: "Take .mov" gives
  // "Take". A stem without digits is kept whole, and a leading digit gives "".
  for (auto [pfad, praefix] : {Fall{"DCIM/100GOPRO/GX010123.MP4", "GX"}, Fall{"DJI_0001.MP4", "DJI_"},
                               Fall{"GOPR0001.MP4", "GOPR"}, Fall{"C0001.MP4", "C"}, Fall{"0001.MOV", ""},
                               Fall{"Studio A 001.mov", "Studio A"}, Fall{"x/Take .mov", "Take"},
                               Fall{"clip.mov", "clip"}})
    EXPECT_EQ(clipname_praefix(std::filesystem::path(pfad)), praefix) << pfad;
  EXPECT_EQ(clipname_praefix(std::nullopt), "");
}

}  // namespace
}  // namespace ovrel
