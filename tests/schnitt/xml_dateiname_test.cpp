#include "schnitt/xml_dateiname.h"

#include <gtest/gtest.h>

#include "base/xml_zeichen.h"

namespace ovrel {
namespace {

std::string mal(std::string_view teil, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += teil;
  return text;
}

TEST(XmlDateiname, ShortNamesStayWhole) {
  EXPECT_EQ(xml_dateiname("Prod", "A", " Card 01"), "Prod \u2013 A Card 01.xml");
}

// Long names are cut, the longer first, so the whole name fits in 255 bytes
// on a character boundary; the card label is never cut.
TEST(XmlDateiname, LongNamesAreCutToFitAndKeepTheCardLabel) {
  struct Fall {
    std::string production, name, beginnt;
  };
  const std::vector<Fall> faelle = {
      {mal("P", 300), "A", "PPPP"},
      {"Prod", mal("N", 300), "Prod \u2013 NNNN"},
      {mal("\u00e4", 200), "Cam", "\u00e4\u00e4"},
      {mal("\u6f22", 150), mal("\U0001F3AC", 100), "\u6f22"},
      {mal("P", 200), mal("N", 200), "PPPP"},
  };
  for (const auto& f : faelle) {
    const std::string name = xml_dateiname(f.production, f.name, " Card 07");
    SCOPED_TRACE(name);
    EXPECT_LE(name.size(), 255u);
    EXPECT_GT(name.size(), 240u);
    EXPECT_TRUE(utf8_gueltig(name));
    EXPECT_TRUE(name.starts_with(f.beginnt));
    EXPECT_TRUE(name.ends_with(" Card 07.xml"));
  }
  // Both long: each keeps a share, the longer is cut first.
  const std::string beide = xml_dateiname(mal("P", 200), mal("N", 120), " Card 07");
  EXPECT_NE(beide.find("NNNN"), std::string::npos);
}

}  // namespace
}  // namespace ovrel
