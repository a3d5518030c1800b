/*
 * Checks the escaping helpers. html_escape replaces &, <, > and the double quote but leaves the
 * apostrophe; html_escape_kurz also leaves double quotes. zeichen_ersetzen replaces every
 * occurrence of one character with a string. Each works in a single pass.
 */
#include "base/html_escape.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(HtmlEscape, ReplacesFourCharactersOnce) {
  EXPECT_EQ(html_escape(R"(a&b<c>d"e'f)"), "a&amp;b&lt;c&gt;d&quot;e'f");
  // In a single pass an existing entity is not recognised, so its & is escaped again.
  EXPECT_EQ(html_escape("&amp;"), "&amp;amp;");
  EXPECT_EQ(html_escape(""), "");
}

TEST(HtmlEscape, ShortFormLeavesQuotes) {
  EXPECT_EQ(html_escape_kurz("a<b&c>d"), "a&lt;b&amp;c&gt;d");
  EXPECT_EQ(html_escape_kurz(R"(say "hi" it's ü)"), R"(say "hi" it's ü)");
  EXPECT_EQ(html_escape_kurz("&lt;"), "&amp;lt;");
  EXPECT_EQ(html_escape_kurz(""), "");
}

TEST(ZeichenErsetzen, ReplacesEachOccurrenceOnce) {
  EXPECT_EQ(zeichen_ersetzen("a&b&&c", '&', "&amp;"), "a&amp;b&amp;&amp;c");
  EXPECT_EQ(zeichen_ersetzen("abc", 'x', "yy"), "abc");
  EXPECT_EQ(zeichen_ersetzen("", '\n', "<br>"), "");
  EXPECT_EQ(zeichen_ersetzen("a\nb\n", '\n', "<br>"), "a<br>b<br>");
}

}  // namespace
}  // namespace ovrel
