#include "platform/grossschreibung.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace ovrel {
namespace {

TEST(UnicodeGross, FullCaseMappings) {
  EXPECT_EQ(unicode_gross("dcim"), "DCIM");
  EXPECT_EQ(unicode_gross("Straße"), "STRASSE");
  EXPECT_EQ(unicode_gross("élan ﬁx"), "ÉLAN FIX");
  EXPECT_EQ(unicode_gross("a\xff"), "A\xEF\xBF\xBD");  // an invalid byte becomes U+FFFD
  EXPECT_EQ(unicode_gross(""), "");
}

// As drives that ignore case fold names: one character to one, within the
// Basic Multilingual Plane; what they leave alone stays.
TEST(ZeichenweiseGross, OneCharacterToOne) {
  const std::pair<std::string, std::string> faelle[] = {
      {"a001.mov", "A001.MOV"},
      {"Straße_01.wav", "STRAßE_01.WAV"},  // "ß" has no one-character upper case
      {"élan ﬁx", "ÉLAN ﬁX"},             // nor has the ligature
      {"ǆ ǅ", "Ǆ Ǆ"},                      // a title-case letter folds with its pair
      {"σς", "ΣΣ"},
      {"ıſ", "ıſ"},  // nor do they fold a letter to an ASCII one
      {"\U00010428", "\U00010428"},  // beyond the plane: compared as it is
      {"a\xff\xe9" "b", "A\xff\xe9" "B"},  // bytes that are not UTF-8 stay
      {"", ""},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(zeichenweise_gross(ein), aus) << ein;
}

}  // namespace
}  // namespace ovrel
