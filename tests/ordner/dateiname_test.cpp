/*
 * dateiname_saeubern turns separators, characters such as colon or asterisk, and control
 * characters into '-'. It keeps other UTF-8 text, umlauts included, and cuts the result to 255
 * bytes on a character boundary. ordnername_saeubern and produktionsname_als_ordner also deal with
 * dot names, blanks and leading separators, but each gives different results for the same input.
 */
#include "ordner/dateiname.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(DateinameSaeubern, ReplacesForbiddenAndControlCharacters) {
  EXPECT_EQ(dateiname_saeubern(R"(a/b\c:d*e?f"g<h>i|j)"), "a-b-c-d-e-f-g-h-i-j");
  // Building the string with length 5 keeps the embedded NUL; NUL, 0x1f and 0x7f each become one
  // '-'.
  EXPECT_EQ(dateiname_saeubern(std::string("n\0l\x1f\x7f", 5)), "n-l--");
  // The two-byte C1 control becomes a single '-', not one per byte.
  EXPECT_EQ(dateiname_saeubern("c1\xC2\x85x"), "c1-x");  // U+0085, a C1 control
  EXPECT_EQ(dateiname_saeubern("Kärtchen ÄÖÜ ß . _"), "Kärtchen ÄÖÜ ß . _");
  // dateiname_saeubern leaves ".." as it is; only the folder-name functions below change dot
  // names.
  EXPECT_EQ(dateiname_saeubern(".."), "..");
}

TEST(DateinameSaeubern, KeepsAtMost255BytesOnACharacterBoundary) {
  EXPECT_EQ(dateiname_saeubern(std::string(255, 'x')).size(), 255u);
  EXPECT_EQ(dateiname_saeubern(std::string(256, 'x')).size(), 255u);
  std::string text = "a";
  for (int i = 0; i < 200; ++i) text += "€";  // three bytes each
  auto aus = dateiname_saeubern(text);
  // 1 + 84 × 3 = 253 bytes; an 85th € would make 256, over the limit, so it is dropped whole
  // rather than split.
  EXPECT_EQ(aus.size(), 253u);  // "a" + 84 × 3
}

TEST(OrdnernameSaeubern, NeverEscapesOrNests) {
  const std::pair<std::string, std::string> faelle[] = {
      {"..", "-"}, {".", "-"}, {"", "-"}, {"  ", "-"}, {"D:", "D"}, {"/etc/passwd", "etc-passwd"},
      {"..\\..", "-"}, {"Footage", "Footage"}, {" .hidden_ ", "hidden"},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(ordnername_saeubern(ein), aus) << ein;
}

TEST(ProduktionsnameAlsOrdner, CleansSeparatorsAndDotNames) {
  const std::pair<std::string, std::string> faelle[] = {
      {"  Townhall 2026 ", "Townhall 2026"}, {"..", "--"}, {".", "-"}, {"a/../b", "a-..-b"},
      {"/abs", "-abs"}, {"x\\y", "x-y"}, {std::string("nul\0", 4), "nul-"}, {"...", "..."},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(produktionsname_als_ordner(ein), aus) << ein;
}

}  // namespace
}  // namespace ovrel
