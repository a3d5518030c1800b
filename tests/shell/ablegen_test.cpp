/*
 * Checks that pfade_aus_uri_liste turns a list of URIs, one per line, into local paths in their
 * given order, with percent escapes decoded.
 */
#include "shell/ablegen.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

struct Fall {
  const char* name;
  const char* liste;
  std::vector<std::string> pfade;
};

TEST(PfadeAusUriListe, NurLokaleDateienDekodiertInReihenfolge) {
  // Only file URIs with an empty host or localhost give a path. Other schemes, remote hosts,
  // relative forms, comment lines and names that decode to invalid UTF-8 are dropped, and the
  // lines after them still count.
  const Fall faelle[] = {
      {"two files, CR LF", "file:///media/A/Card%201\r\nfile:///tmp/clip.mov\r\n", {"/media/A/Card 1", "/tmp/clip.mov"}},
      {"no final line end", "file:///tmp/a", {"/tmp/a"}},
      {"UTF-8 name", "file:///tmp/Karte%20A%20%E2%80%93%20%C3%BC\n", {"/tmp/Karte A – ü"}},
      {"comment lines", "# from a file manager\r\nfile:///tmp/a\r\n", {"/tmp/a"}},
      {"localhost", "file://localhost/tmp/a\r\n", {"/tmp/a"}},
      {"other schemes", "https://example.com/x\r\nsmb://server/share\r\nfile:///tmp/a\r\n", {"/tmp/a"}},
      {"remote host", "file://server/share/a\r\n", {}},
      {"relative", "file:tmp/a\r\n", {}},
      {"not UTF-8", "file:///tmp/%FF%FE\r\nfile:///tmp/b\r\n", {"/tmp/b"}},
      {"empty", "", {}},
  };
  for (const Fall& f : faelle) EXPECT_EQ(pfade_aus_uri_liste(f.liste), f.pfade) << f.name;
}

}  // namespace
}  // namespace ovrel
