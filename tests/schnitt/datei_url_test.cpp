/*
 * Checks the conversion of Windows and POSIX paths into percent-encoded file URLs.
 */
#include "schnitt/datei_url.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

TEST(DateiUrl, Paths) {
  struct Fall {
    std::string pfad, url;
  };
  Fall faelle[] = {
      {"C:\\Cards\\A 01\\C0001.MP4", "file:///C%3A/Cards/A%2001/C0001.MP4"},
      {"\\\\?\\D:\\X\\a.mov", "file:///D%3A/X/a.mov"},
      {"/media/card/A 01/C0001.MP4", "file:///media/card/A%2001/C0001.MP4"},
      {"/m/Käse/#1&2.mov", "file:///m/K%C3%A4se/%231%262.mov"},
      {"/m/a-b_c.~d", "file:///m/a-b_c.~d"},
      {std::string("/m/\xff.mov"), "file:///m/%FF.mov"},
      {std::string("/m/a\x01\x1b.mov"), "file:///m/a%01%1B.mov"},
  };
  for (const auto& f : faelle) EXPECT_EQ(datei_url(f.pfad), f.url) << f.pfad;
}

TEST(DateiUrl, PathUrlHasLocalhostAndIsEscaped) {
  EXPECT_EQ(pfad_url("/m/A 01/x.mov"), "file://localhost/m/A%2001/x.mov");
  // '%' never needs escaping; '&' can't occur after percent-encoding.
  EXPECT_EQ(pfad_url("/m/&.mov"), "file://localhost/m/%26.mov");
}

}  // namespace
}  // namespace ovrel
