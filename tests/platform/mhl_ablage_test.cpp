/*
 * Checks the storage returned by mhl_ablage_system() against a fresh temporary folder per test:
 * exclusive creation, replacement through a temporary file, a rename that never overwrites, folder
 * creation, listing and reading. Each failure comes back as the OS error's text, compared word for
 * word, so a changed message breaks these tests.
 */
#include "platform/mhl_ablage.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using test::lesen;

TEST(MhlAblage, NewFilesAreCreatedExclusively) {
  test::TempOrdner tmp;
  MhlAblage& a = mhl_ablage_system();
  const fs::path datei = tmp / "0001_x.mhl";
  ASSERT_TRUE(a.neu_schreiben(datei, "first"));
  EXPECT_EQ(lesen(datei), "first");
  // A second exclusive write to the same path fails and the first content stays untouched.
  auto zweites = a.neu_schreiben(datei, "second");
  ASSERT_FALSE(zweites);
  EXPECT_EQ(zweites.error(), "File exists");
  EXPECT_EQ(lesen(datei), "first");

  // A missing parent folder is not created; the write fails instead.
  auto kein_ordner = a.neu_schreiben(tmp / "missing" / "x", "x");
  ASSERT_FALSE(kein_ordner);
  EXPECT_EQ(kein_ordner.error(), "No such file or directory");
}

TEST(MhlAblage, ReplacingGoesThroughTheTemporaryFile) {
  test::TempOrdner tmp;
  MhlAblage& a = mhl_ablage_system();
  const fs::path ziel = tmp / "chain.xml", temp = tmp / "chain.xml.tmp";
  ASSERT_TRUE(a.ersetzen(ziel, temp, "one"));
  // The second call replaces an existing target, unlike the first which creates it; neither leaves
  // the temporary file behind.
  ASSERT_TRUE(a.ersetzen(ziel, temp, "two"));
  EXPECT_EQ(lesen(ziel), "two");
  EXPECT_FALSE(fs::exists(temp));

  // A rename that fails leaves the target as it was and no temporary file.
  const fs::path ordner = tmp / "taken";
  // Makes "taken" a non-empty folder, so renaming the temporary file onto it fails with EISDIR.
  tmp.datei("taken/inside", "x");
  auto r = a.ersetzen(ordner, temp, "three");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Is a directory");
  EXPECT_EQ(lesen(ordner / "inside"), "x");
  EXPECT_FALSE(fs::exists(temp));
}

TEST(MhlAblage, RenamingNeverReplaces) {
  test::TempOrdner tmp;
  MhlAblage& a = mhl_ablage_system();
  tmp.datei("alt", "old");
  tmp.datei("besetzt", "keep");
  // The target exists, so the rename fails rather than replacing it as a plain rename would.
  auto r = a.umbenennen_neu(tmp / "alt", tmp / "besetzt");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "File exists");
  EXPECT_EQ(lesen(tmp / "besetzt"), "keep");
  ASSERT_TRUE(a.umbenennen_neu(tmp / "alt", tmp / "frei"));
  EXPECT_EQ(lesen(tmp / "frei"), "old");
  EXPECT_FALSE(a.vorhanden(tmp / "alt"));
}

TEST(MhlAblage, FoldersAndReading) {
  test::TempOrdner tmp;
  MhlAblage& a = mhl_ablage_system();
  ASSERT_TRUE(a.ordner_anlegen(tmp / "a/b/ascmhl"));
  // Creating a folder that already exists succeeds again.
  ASSERT_TRUE(a.ordner_anlegen(tmp / "a/b/ascmhl"));
  tmp.datei("a/b/ascmhl/x.mhl", "x");
  // Hidden names are listed too, and the listing has no fixed order, hence the sort below.
  tmp.datei("a/b/ascmhl/.hidden", "");
  auto namen = a.namen(tmp / "a/b/ascmhl");
  ASSERT_TRUE(namen);
  std::sort(namen->begin(), namen->end());
  EXPECT_EQ(*namen, (std::vector<std::string>{".hidden", "x.mhl"}));
  EXPECT_EQ(a.namen(tmp / "none").error(), "No such file or directory");
  EXPECT_EQ(a.lesen(tmp / "none").error(), "No such file or directory");
  EXPECT_EQ(a.lesen(tmp / "a").error(), "Is a directory");
  // A path running through a regular file fails with ENOTDIR.
  EXPECT_EQ(a.ordner_anlegen(tmp / "a/b/ascmhl/x.mhl/sub").error(), "Not a directory");
  EXPECT_EQ(*a.lesen(tmp / "a/b/ascmhl/x.mhl"), "x");
  EXPECT_TRUE(a.vorhanden(tmp / "a/b/ascmhl/.hidden"));
}

}  // namespace
}  // namespace ovrel
