/*
 * Checks the text checks and conversions used for the editing XML and the card-log page.
 * utf8_gueltig tells whether the bytes are valid UTF-8, and xml_zeichen_fehler gives the reason
 * XML can't carry a text, or nothing. utf8_ersetzt replaces ill-formed bytes with the replacement
 * character, and zeichen_anzeigen shows control bytes as \xNN. xml_anzeigetext and
 * html_anzeigetext combine these for display. The name variants accept tab, line feed and carriage
 * return and write them as character references.
 */
#include "base/xml_zeichen.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(XmlZeichen, Utf8AndControlCharacters) {
  struct Fall {
    std::string text;
    bool gueltig;
    std::optional<std::string_view> xml;  // why XML can't carry it
    std::string ersetzt;
  };
  // An empty optional stands for text that XML can carry.
  const std::optional<std::string_view> ok;
  const std::string_view kein_utf8 = "isn't valid UTF-8 text";
  const std::string_view steuer = "holds a control character";
  // DEL and U+0085 pass, while tab, CR, NUL and U+FFFE are valid UTF-8 and are still reported as
  // control characters. For ill-formed input the UTF-8 reason is reported even when a control byte
  // is also present. The overlong pair gives two replacement characters, the surrogate three and
  // the too-high sequence four, while a cut-off sequence gives one.
  const std::vector<Fall> faelle = {
      {"plain ASCII & <tags> \"'", true, ok, "plain ASCII & <tags> \"'"},
      {"Müller 日本 🎬", true, ok, "Müller 日本 🎬"},
      {"\x7f and \xC2\x85", true, ok, "\x7f and \xC2\x85"},
      {"a\tb", true, steuer, "a\tb"},
      {"a\rb", true, steuer, "a\rb"},
      {std::string("a\0b", 3), true, steuer, std::string("a\0b", 3)},
      {"\xEF\xBF\xBE", true, steuer, "\xEF\xBF\xBE"},
      {"latin1 \xE9t\xE9", false, kein_utf8, "latin1 \xEF\xBF\xBDt\xEF\xBF\xBD"},
      {"overlong \xC0\xAF", false, kein_utf8, "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate \xED\xA0\x80", false, kein_utf8, "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"too high \xF4\x90\x80\x80", false, kein_utf8,
       "too high \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut \xE6\x97", false, kein_utf8, "cut \xEF\xBF\xBD"},
      {"two \xE6\x41 \xFF\xFE", false, kein_utf8, "two \xEF\xBF\xBD" "A \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"ctl and bad \x01\xff", false, kein_utf8, "ctl and bad \x01\xEF\xBF\xBD"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.text);
    EXPECT_EQ(utf8_gueltig(f.text), f.gueltig);
    EXPECT_EQ(xml_zeichen_fehler(f.text), f.xml);
    EXPECT_EQ(utf8_ersetzt(f.text), f.ersetzt);
  }
  // The literal is split so that the \x01 escape doesn't swallow the b as a hex digit. Control
  // bytes show with upper-case hex, and the ill-formed byte becomes the replacement character.
  EXPECT_EQ(zeichen_anzeigen("a\x01" "b\x1f\xff/ü"), "a\\x01b\\x1F\xEF\xBF\xBD/ü");
}

// A name is shown alike in the editing XML and on the card-log page: control
// characters escaped, ill-formed bytes as U+FFFD; only XML also can't carry
// U+FFFE and U+FFFF, and the page leaves quotes as they are.
TEST(XmlZeichen, ANameShowsTheSameInTheEditingXmlAndOnThePage) {
  struct Fall {
    const char* name;
    const char* xml;
    const char* html;
  };
  const Fall faelle[] = {
      {"Bell\x07.mov", "Bell\\x07.mov", "Bell\\x07.mov"},
      {"tab\tline\ncr\r", "tab\\x09line\\x0Acr\\x0D", "tab\\x09line\\x0Acr\\x0D"},
      {"Il\x1bvy <&>", "Il\\x1Bvy &lt;&amp;&gt;", "Il\\x1Bvy &lt;&amp;&gt;"},
      {"bad \xff \"q\"", "bad \xEF\xBF\xBD &quot;q&quot;", "bad \xEF\xBF\xBD \"q\""},
      {"nonchar \xEF\xBF\xBE", "nonchar \xEF\xBF\xBD", "nonchar \xEF\xBF\xBE"},
      {"M\u00fcller \u00b7 Card 04", "M\u00fcller \u00b7 Card 04", "M\u00fcller \u00b7 Card 04"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(xml_anzeigetext(f.name), f.xml);
    EXPECT_EQ(html_anzeigetext(f.name), f.html);
    // Whatever xml_anzeigetext produces has to pass xml_zeichen_fehler itself, so it can go into
    // XML unchanged.
    EXPECT_EQ(xml_zeichen_fehler(xml_anzeigetext(f.name)), std::nullopt);
  }
}

TEST(XmlZeichen, FileNamesMayHoldTabLineFeedAndCarriageReturn) {
  EXPECT_EQ(xml_name_fehler("a\tb\nc\rd"), std::nullopt);
  EXPECT_EQ(xml_name_fehler("a\x01"), "holds a control character");
  EXPECT_EQ(xml_name_fehler("a\xff"), "isn't valid UTF-8 text");
  // Tab, LF and CR become numeric character references, the other markup characters and the double
  // quote become entities, and the apostrophe stays.
  EXPECT_EQ(xml_name_escape("a\tb\nc\r<&>\"'"), "a&#9;b&#10;c&#13;&lt;&amp;&gt;&quot;'");
}

}  // namespace
}  // namespace ovrel
