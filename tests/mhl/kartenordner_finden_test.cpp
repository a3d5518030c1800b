/*
 * Checks kartenordner_finden, which walks a root folder and returns the card folders it finds,
 * together with a list of walk errors. A card folder is one whose "ascmhl" folder holds an entry
 * ending in lower-case ".mhl" with a name before the extension, and that entry may be a folder.
 * Each case builds a tree in a fresh TempOrdner and runs the search on the real file system. It
 * then compares the results as paths relative to the root. The cases fix the skipped folders, the
 * depth limit, the byte order of results and the handling of links, unreadable folders and a
 * missing root.
 */
#include "mhl/kartenordner_finden.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "als_niemand.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// Expected values stay free of the temporary path this way. When the root itself is the result,
// lexically_relative gives ".".
std::vector<std::string> relativ(const Kartensuche& s, const fs::path& wurzel) {
  std::vector<std::string> aus;
  for (const auto& p : s.kartenordner) aus.push_back(p.lexically_relative(wurzel).string());
  return aus;
}

TEST(KartenordnerFinden, WhatCountsAndInWhichOrder) {
  struct Fall {
    const char* name;
    std::vector<std::string> dateien;  // relative paths to create
    std::vector<std::string> gefunden;
  };
  // The card folder at tief/j lies ten levels below the root and is found. The one at tief/x/y
  // lies eleven levels down and is not.
  std::string tief = "a/b/c/d/e/f/g/h/i";  // nine levels
  // Expected lists are in result order. Byte order puts capitals first, so "B" comes before "a".
  // Once the root or A is a card folder, nothing inside it is reported.
  const std::vector<Fall> faelle = {
      {"a production", {"P/A001/ascmhl/0001_A001.mhl", "P/A002/ascmhl/0001_A002.mhl", "P/x.txt"},
       {"P/A001", "P/A002"}},
      {"camera files only", {"P/A001/clip.mov"}, {}},
      {"dot mhl alone, capitals", {"A/ascmhl/.mhl", "B/ascmhl/0001.MHL"}, {}},
      {"a folder counts as an entry", {"A/ascmhl/old.mhl/x"}, {"A"}},
      {"hidden and system folders",
       {".h/A/ascmhl/1.mhl", "$RECYCLE.BIN/B/ascmhl/1.mhl", "System Volume Information/C/ascmhl/1.mhl",
        "D/ascmhl/1.mhl"},
       {"D"}},
      {"ten levels deep but not eleven",
       {tief + "/j/ascmhl/1.mhl", tief + "/x/y/ascmhl/1.mhl"}, {tief + "/j"}},
      {"capitals first", {"a/ascmhl/1.mhl", "B/ascmhl/1.mhl"}, {"B", "a"}},
      {"nested card folders", {"A/ascmhl/1.mhl", "A/sub/ascmhl/1.mhl"}, {"A"}},
      {"the root itself", {"ascmhl/1.mhl", "A/ascmhl/1.mhl"}, {""}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    test::TempOrdner t;
    for (const auto& d : f.dateien) t.datei(d, "x");
    auto s = kartenordner_finden(system_dateisystem(), t.pfad());
    auto gefunden = relativ(s, t.pfad());
    // This lets "the root itself" expect a single empty string.
    for (auto& g : gefunden) if (g == ".") g = "";
    EXPECT_EQ(gefunden, f.gefunden);
    EXPECT_TRUE(s.fehler.empty());
  }
}

// A root that is hidden, or that is a link, is still walked. Hidden names and links only matter
// below the root.
TEST(KartenordnerFinden, HiddenRootAndLinkedRoot) {
  test::TempOrdner t;
  t.datei(".versteckt/A/ascmhl/1.mhl");
  EXPECT_EQ(kartenordner_finden(system_dateisystem(), t / ".versteckt").kartenordner.size(), 1u);

  fs::create_directory_symlink(t / ".versteckt", t / "verweis");
  auto s = kartenordner_finden(system_dateisystem(), t / "verweis");
  ASSERT_EQ(s.kartenordner.size(), 1u);
  // The result keeps the path as it was given, through the link, and does not resolve it.
  EXPECT_EQ(s.kartenordner[0], t / "verweis" / "A");

  // A link below the root is not followed.
  fs::create_directory_symlink(t / ".versteckt/A", t / "B");
  // Once its target is gone, B is a dangling link.
  fs::remove_all(t / ".versteckt");
  t.datei("C/x");
  // C/schleife points back at C, so following links would loop without end.
  fs::create_directory_symlink(t / "C", t / "C/schleife");
  EXPECT_TRUE(kartenordner_finden(system_dateisystem(), t.pfad()).kartenordner.empty());
}

TEST(KartenordnerFinden, UnreadableFolderIsAWalkErrorAndTheWalkGoesOn) {
  test::TempOrdner t;
  // Other users may read and enter the root, which the walk run through als_niemand needs.
  fs::permissions(t.pfad(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  t.datei("A/ascmhl/1.mhl");
  t.datei("B/C/ascmhl/1.mhl");
  t.datei("D/ascmhl/1.mhl");
  // B is now closed to everyone but its owner, so C below it can't be reached.
  fs::permissions(t / "B", fs::perms::owner_all);
  Kartensuche s;
  test::als_niemand([&] { s = kartenordner_finden(system_dateisystem(), t.pfad()); });
  // The walk goes on past B: A and D are still found, in order.
  EXPECT_EQ(relativ(s, t.pfad()), (std::vector<std::string>{"A", "D"}));
  ASSERT_EQ(s.fehler.size(), 1u);
  std::string b = (t / "B").string();
  // The expected text is the folder path followed by the library's error message in parentheses.
  EXPECT_EQ(s.fehler[0], b + " (IO error for operation on " + b + ": Permission denied)");
}

TEST(KartenordnerFinden, MissingRoot) {
  test::TempOrdner t;
  auto s = kartenordner_finden(system_dateisystem(), t / "weg");
  EXPECT_TRUE(s.kartenordner.empty());
  ASSERT_EQ(s.fehler.size(), 1u);
  // Only part of the message is checked, because the full text also names the path.
  EXPECT_NE(s.fehler[0].find("No such file or directory"), std::string::npos) << s.fehler[0];
}

}  // namespace
}  // namespace ovrel
