/*
 * Checks the single-argument kartenordner_finden: card folders come sorted, without hidden
 * folders, record folders lacking a named ".mhl", or folders inside a found card.
 */
#include "mhl/mhl_kartenordner.h"

#include <gtest/gtest.h>

#include "temp_ordner.h"

namespace ovrel {
namespace {

TEST(MhlKartenordner, FindsCardFoldersWithoutDescendingIntoThem) {
  test::TempOrdner t;
  t.datei("B/ascmhl/0001_B.mhl", "x");
  t.datei("B/inner/ascmhl/0001_i.mhl", "x");
  t.datei("A/ascmhl/0001_A.mhl", "x");
  t.datei("C/ascmhl/notes.txt", "x");
  t.datei(".versteckt/ascmhl/0001.mhl", "x");
  t.datei("D/ascmhl/.mhl", "x");
  auto s = kartenordner_finden(t.pfad());
  EXPECT_EQ(s.ordner, (std::vector<std::filesystem::path>{t / "A", t / "B"}));
  EXPECT_TRUE(s.fehler.empty());

  // Once the root is a card itself, only the root is returned.
  t.datei("ascmhl/0001_root.mhl", "x");
  EXPECT_EQ(kartenordner_finden(t.pfad()).ordner, std::vector<std::filesystem::path>{t.pfad()});
}

}  // namespace
}  // namespace ovrel
