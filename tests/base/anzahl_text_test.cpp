/*
 * Checks that anzahl_text writes the count with commas between groups of three digits and then the
 * word, adding "s" unless a plural is given, but using the word unchanged for a count of exactly
 * one.
 */
#include "base/anzahl_text.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(AnzahlText, OneIsSingularEveryOtherCountPluralAndDigitsGoInThrees) {
  struct Fall {
    std::uint64_t n;
    const char* wort;
    const char* mehrzahl;
    const char* erwartet;
  };
  // The last case is ten to the twelfth, beyond 32 bits, and is grouped into five threes.
  const Fall faelle[] = {
      {0, "file", "", "0 files"},
      {1, "file", "", "1 file"},
      {2, "file", "", "2 files"},
      {1, "new file", "", "1 new file"},
      {11, "card", "", "11 cards"},
      {1, "card", "cards", "1 card"},
      {3, "file", "files differ", "3 files differ"},
      {999, "file", "", "999 files"},
      {3000, "file", "", "3,000 files"},
      {1007, "card", "", "1,007 cards"},
      {1'000'000'000'000, "clip", "", "1,000,000,000,000 clips"},
  };
  for (const Fall& f : faelle) EXPECT_EQ(anzahl_text(f.n, f.wort, f.mehrzahl), f.erwartet) << f.n << " " << f.wort;
}

}  // namespace
}  // namespace ovrel
