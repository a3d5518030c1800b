/*
 * Tests that each digest becomes a line break and a span holding its algorithm label and escaped
 * value, in list order; an empty list gives empty text.
 */
#include "ordner/pruefsummen_html.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(PruefsummenHtml, OneEscapedSpanPerDigestInListOrder) {
  EXPECT_EQ(pruefsummen_html({{Pruefsumme::Md5, "ab12"}, {Pruefsumme::C4, "x<y"}}),
            "<br><span class=s>MD5 ab12</span><br><span class=s>C4 x&lt;y</span>");
  EXPECT_EQ(pruefsummen_html({{Pruefsumme::Sha512, "\"q\""}}), "<br><span class=s>SHA-512 &quot;q&quot;</span>");
  EXPECT_EQ(pruefsummen_html({}), "");
}

}  // namespace
}  // namespace ovrel
