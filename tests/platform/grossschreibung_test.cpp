#include "platform/grossschreibung.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(UnicodeGross, FullCaseMappings) {
  EXPECT_EQ(unicode_gross("dcim"), "DCIM");
  EXPECT_EQ(unicode_gross("Straße"), "STRASSE");
  EXPECT_EQ(unicode_gross("élan ﬁx"), "ÉLAN FIX");
  EXPECT_EQ(unicode_gross("a\xff"), "A\xEF\xBF\xBD");  // an invalid byte becomes U+FFFD
  EXPECT_EQ(unicode_gross(""), "");
}

}  // namespace
}  // namespace ovrel
