/*
 * Checks leerraum_trimmen, which strips Unicode white space from both ends but never from inside.
 * That white space includes no-break, ideographic and line-separator spaces, and NEL. ist_leer is
 * true exactly when trimming leaves nothing. pfad_als_utf8 returns the path, or one error line
 * that shows it with the replacement character.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(LeerraumTrimmen, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Fall {
    std::string ein;
    std::string aus;
  };
  const Fall faelle[] = {
      {"Ilvy", "Ilvy"},
      {"  Ilvy \t\r\n\v\f", "Ilvy"},
      {"\u00a0\u3000Ilvy Max\u2028\u202f\u0085", "Ilvy Max"},
      {"\u2000\u2005\u200a", ""},
      {"", ""},
      {" \u200b ", "\u200b"},  // a zero-width space is no white space
      {"Köln\u00a0", "Köln"},
      {"\xFF ", "\xFF"},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(leerraum_trimmen(f.ein), f.aus) << f.ein;
    EXPECT_EQ(ist_leer(f.ein), f.aus.empty()) << f.ein;
  }
}

TEST(PfadAlsUtf8, RefusesInvalidBytesWithOneLine) {
  EXPECT_EQ(pfad_als_utf8("/media/Köln"), "/media/Köln");
  auto p = pfad_als_utf8("/media/K\xF6ln");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error(), "/media/K\uFFFDln: path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace ovrel
