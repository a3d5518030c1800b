// Outside input in error texts, and the nesting check that runs before a
// JSON text from outside is parsed.
#include "base/eingabe_zeigen.h"

#include <gtest/gtest.h>

#include "base/json_tiefe.h"

namespace ovrel {
namespace {

// Control bytes are shown as \xHH in uppercase hex, and bytes that aren't UTF-8 are shown as
// U+FFFD, so the result is always one line.
TEST(EingabeZeigen, OneLineAndShort) {
  struct Fall {
    std::string eingabe;
    std::string erwartet;
  };
  std::string umlaute;
  for (int i = 0; i < 150; ++i) umlaute += "\u00e4";
  // The limit is 200 bytes of shown text: 150 two-byte umlauts stop after 100, and 60 newlines,
  // each shown in four bytes, stop after 50, with an ellipsis only when something was cut.
  const Fall faelle[] = {
      {"clip.mov", "clip.mov"},
      {"a\nb\r\tc\x1b", "a\\x0Ab\\x0D\\x09c\\x1B"},
      {"kaputt\xff", "kaputt\ufffd"},
      {std::string(200, 'x'), std::string(200, 'x')},
      {std::string(201, 'x'), std::string(200, 'x') + "\u2026"},
      {std::string(10'000'000, 'x'), std::string(200, 'x') + "\u2026"},
      {umlaute, umlaute.substr(0, 200) + "\u2026"},
      {std::string(60, '\n'), [] {
         std::string s;
         for (int i = 0; i < 50; ++i) s += "\\x0A";
         return s + "\u2026";
       }()},
  };
  for (const Fall& f : faelle) EXPECT_EQ(eingabe_zeigen(f.eingabe), f.erwartet) << f.eingabe.substr(0, 50);
}

TEST(JsonTiefe, CountsNestingOutsideStrings) {
  struct Fall {
    std::string text;
    bool zu_tief;
  };
  auto verschachtelt = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  // Brackets inside strings don't count, and an escaped quote doesn't end the string; depth falls
  // again on closing, so 100 after 100 closed stay within the limit, while 200 never closed do
  // not.
  const Fall faelle[] = {
      {"{}", false},
      {verschachtelt(json_max_tiefe), false},
      {verschachtelt(json_max_tiefe + 1), true},
      {verschachtelt(150'000), true},
      {"{\"a\":\"" + std::string(1000, '[') + "\"}", false},
      {"[\"\\\"[[[[\"]", false},
      {std::string(200, '{'), true},
      {std::string(100, '[') + std::string(100, ']') + std::string(100, '['), false},
  };
  for (const Fall& f : faelle) EXPECT_EQ(json_zu_tief(f.text), f.zu_tief) << f.text.substr(0, 60);
}

}  // namespace
}  // namespace ovrel
