#include "base/html_escape.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(HtmlEscape, ReplacesFourCharactersOnce) {
  EXPECT_EQ(html_escape(R"(a&b<c>d"e'f)"), "a&amp;b&lt;c&gt;d&quot;e'f");
  EXPECT_EQ(html_escape("&amp;"), "&amp;amp;");
  EXPECT_EQ(html_escape(""), "");
}

}  // namespace
}  // namespace ovrel
