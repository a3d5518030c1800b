/*
 * Tests sicherung_abgleichen, which brings a main drive's folder onto a backup folder and returns
 * counts and lists of what happened. Files old enough are copied, younger ones wait, and a target
 * of another size is a conflict that keeps the backup's copy. Card folders holding an ASC MHL
 * generation go whole, with their records last. Each test builds files in a TempOrdner, sets their
 * modification times relative to the fixed clock jetzt, and may pass a FehlerDateisystem through
 * mit_uhr to fake free space, corrupt a copy, fail a listing or watch the read order. Results are
 * checked through the returned fields and through what lands on disk.
 */
#include "sync/sicherung_abgleichen.h"

#include <gtest/gtest.h>

#include "fehler_dateisystem.h"
#include "temp_ordner.h"
#include "test_uhr.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// One fixed "now" serves both the clock handed to sicherung_abgleichen and alter_setzen, so every
// file's age is exact.
const auto jetzt = std::chrono::system_clock::time_point{seconds(1'800'000'000)};

// Sets p's modification time to `alter` before jetzt; a negative age puts it in the future.
void alter_setzen(const fs::path& p, seconds alter) {
  fs::last_write_time(p, std::chrono::file_clock::from_sys(jetzt - alter));
}

const test::TestUhr uhr{jetzt};

// The environment with the fixed clock; tests needing faults build theirs with mit_uhr and a
// FehlerDateisystem.
Umgebung umgebung() { return test::mit_uhr(uhr); }

TEST(SicherungAbgleichen, WhatIsCopiedHeldBackOrAConflict) {
  test::TempOrdner t;
  auto q = t / "main/P", s = t / "backup/P";
  struct Datei {
    std::string pfad;
    std::string inhalt;
    seconds alter;
    std::optional<std::string> sicherung;  // what the backup holds, if anything
  };
  // From the expectations: 60 s is old enough and 59 s waits, so the limit lies between them. A
  // future time and a 0-byte file are copied. Equal sizes count as in sync even with other
  // content, so the backup is not overwritten. Hidden names, .DS_Store, $RECYCLE.BIN and SYSTEM
  // VOLUME INFORMATION are skipped, and a name with a space is copied.
  const std::vector<Datei> dateien = {
      {"A001/clip.mov", "neu", seconds(60), std::nullopt},        // copied
      {"A001/jung.mov", "neu", seconds(59), std::nullopt},        // waiting
      {"A001/zukunft.mov", "neu", seconds(-30), std::nullopt},    // future time: copied
      {"A001/leer", "", seconds(600), std::nullopt},               // 0 bytes: copied
      {"A001/gross", "12345", seconds(600), "123"},                // conflict, backup kept
      {"A001/gleich", "abc", seconds(600), "xyz"},                 // same size: in sync
      {"A001/ascmhl/0002_A001.mhl", "gen", seconds(600), std::nullopt},  // the backup's own history stays
      {".versteckt/a", "x", seconds(600), std::nullopt},
      {"A001/.DS_Store", "x", seconds(600), std::nullopt},
      {"$RECYCLE.BIN/a", "x", seconds(600), std::nullopt},
      {"SYSTEM VOLUME INFORMATION/a", "x", seconds(600), std::nullopt},
      {"A b", "x", seconds(600), std::nullopt},
  };
  for (const auto& d : dateien) {
    alter_setzen(t.datei("main/P/" + d.pfad, d.inhalt), d.alter);
    if (d.sicherung) t.datei("backup/P/" + d.pfad, *d.sicherung);
  }
  t.datei("backup/P/nur-hier", "x");
  // The backup card has its own history with a chain, so main's 0002 generation must not arrive.
  t.datei("backup/P/A001/ascmhl/0001_A001.mhl", "own");
  t.datei("backup/P/A001/ascmhl/ascmhl_chain.xml", "own chain");
  // A symlink in the source is never copied. symlink_status checks the link itself, so even a
  // dangling link on the backup would be caught.
  fs::create_symlink(q / "A001/clip.mov", q / "verweis");

  auto r = sicherung_abgleichen(q, s, umgebung());
  ASSERT_TRUE(r) << r.error();
  // Four copies are clip.mov, zukunft.mov, leer and "A b"; bytes 7 = 3 + 3 + 0 + 1.
  EXPECT_EQ(r->kopiert, 4u);
  EXPECT_EQ(r->bytes, 7u);
  EXPECT_EQ(r->wartend, 1u);
  EXPECT_EQ(r->konflikte, (std::vector<std::string>{"A001/gross"}));
  EXPECT_FALSE(r->abgebrochen);
  EXPECT_EQ(test::lesen(s / "A001/clip.mov"), "neu");
  EXPECT_TRUE(fs::exists(s / "A001/leer"));
  EXPECT_TRUE(fs::exists(s / "A b"));
  EXPECT_FALSE(fs::exists(s / "A001/jung.mov"));
  EXPECT_EQ(test::lesen(s / "A001/gross"), "123");
  EXPECT_EQ(test::lesen(s / "A001/gleich"), "xyz");
  EXPECT_FALSE(fs::exists(s / "A001/ascmhl/0002_A001.mhl"));
  EXPECT_FALSE(fs::exists(s / ".versteckt"));
  EXPECT_FALSE(fs::exists(s / "$RECYCLE.BIN"));
  EXPECT_FALSE(fs::exists(s / "SYSTEM VOLUME INFORMATION"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(s / "verweis")));
  // A file that exists only on the backup is left alone: the pass doesn't delete.
  EXPECT_EQ(test::lesen(s / "nur-hier"), "x");

  // A minute later the waiting file goes too; a grown file is a conflict.
  alter_setzen(q / "A001/jung.mov", seconds(60));
  // clip.mov is rewritten longer and aged 600 s. Its backup copy is still 3 bytes, so the size
  // differs and it joins gross as a conflict, listed in path order. The single copy is jung.mov,
  // now 60 s old.
  alter_setzen(t.datei("main/P/A001/clip.mov", "gewachsen"), seconds(600));
  r = sicherung_abgleichen(q, s, umgebung());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->kopiert, 1u);
  EXPECT_EQ(r->wartend, 0u);
  EXPECT_EQ(r->konflikte, (std::vector<std::string>{"A001/clip.mov", "A001/gross"}));
  EXPECT_EQ(test::lesen(s / "A001/clip.mov"), "neu");
}

// A card folder's history goes to a backup card folder that has none, or
// only the start of the main drive's that an earlier pass copied (no chain
// yet); a history of the backup's own stays as it is, and is no conflict.
TEST(SicherungAbgleichen, AHistoryGoesOnlyWhereTheBackupHasNoneOfItsOwn) {
  test::TempOrdner t;
  auto q = t / "main/P", s = t / "backup/P";
  struct Fall {
    const char* karte;
    std::vector<std::pair<const char*, const char*>> sicherung;  // the backup's history files, name and content
    bool kommt;                                                  // the main drive's history arrives
  };
  // leer and ohne-generation hold no generation. begonnen holds only a 0001 equal to main's and no
  // chain, which counts as an earlier partial copy. eigene has a chain, ohne-kette-anders a 0001
  // with other content, and ohne-kette-mehr a generation main lacks; these three keep their own.
  const std::vector<Fall> faelle = {
      {"leer", {}, true},
      {"ohne-generation", {{"notes.txt", "n"}}, true},
      {"begonnen", {{"0001_begonnen.mhl", "gen-1"}}, true},
      {"eigene", {{"0001_eigene.mhl", "gen-1"}, {"ascmhl_chain.xml", "other chain"}}, false},
      {"ohne-kette-anders", {{"0001_ohne-kette-anders.mhl", "different"}}, false},
      {"ohne-kette-mehr", {{"0001_ohne-kette-mehr.mhl", "gen-1"}, {"0009_ohne-kette-mehr.mhl", "x"}}, false},
  };
  for (const auto& f : faelle) {
    const std::string k = f.karte;
    for (const auto& [name, inhalt] : {std::pair{"0001_" + k + ".mhl", "gen-1"}, {"0002_" + k + ".mhl", "gen-22"},
                                       {"ascmhl_chain.xml", "main chain"}})
      alter_setzen(t.datei("main/P/" + k + "/ascmhl/" + name, inhalt), seconds(600));
    alter_setzen(t.datei("main/P/" + k + "/clip.mov", "bild"), seconds(600));
    for (const auto& [name, inhalt] : f.sicherung) t.datei("backup/P/" + k + "/ascmhl/" + name, inhalt);
  }

  auto r = sicherung_abgleichen(q, s, umgebung());
  ASSERT_TRUE(r) << r.error();
  // Differing histories are never reported as conflicts, in any case.
  EXPECT_EQ(r->konflikte, std::vector<std::string>{});
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.karte);
    const std::string k = f.karte;
    EXPECT_EQ(test::lesen(s / k / "clip.mov"), "bild");
    // Main's 0002 stands for its whole history arriving; when it does, the chain is main's too.
    EXPECT_EQ(fs::exists(s / k / "ascmhl" / ("0002_" + k + ".mhl")), f.kommt);
    if (f.kommt) {
      EXPECT_EQ(test::lesen(s / k / "ascmhl/ascmhl_chain.xml"), "main chain");
    }
    // Every file the backup held before stays byte for byte, including begonnen's 0001, which
    // already matched main's.
    for (const auto& [name, inhalt] : f.sicherung) EXPECT_EQ(test::lesen(s / k / "ascmhl" / name), inhalt);
  }
}

// A card folder (one with an ASC MHL generation) goes to a backup whole or not
// at all: one whose missing files need more than the free space is left out
// and named, while a smaller one after it and loose files still go.
TEST(SicherungAbgleichen, ACardFolderThatDoesntFitIsLeftOutWhole) {
  struct Fall {
    const char* name;
    std::uint64_t frei;
    bool schon_halb;  // the backup holds the card's first clip already
    bool passt;
    const char* text;
  };
  // Card 01 needs 1000 + 1000 + 500 + 500 = 3000 bytes, so 2500 free is short. The message shows
  // both in KB of 1000 bytes. With A001.mov already there only 2000 remain, and 2000 free fits, as
  // 3000 does for 3000, so equal counts as fitting.
  const std::vector<Fall> faelle = {
      {"too small", 2500, false, false, "Ilvy_Card 01 doesn't fit on backup \u2013 3.0 KB needed, 2.5 KB free"},
      {"room enough", 3000, false, true, ""},
      {"the rest fits", 2000, true, true, ""},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    test::TempOrdner t;
    auto q = t / "main/P", s = t / "backup/P";
    const std::string k1 = "Ilvy/Ilvy_Card 01/", k2 = "Ilvy/Ilvy_Card 02/";
    for (const auto& [pfad, groesse] : std::vector<std::pair<std::string, std::size_t>>{
             {k1 + "A001.mov", 1000}, {k1 + "A002.mov", 1000}, {k1 + "Ilvy_Card 01 certificate.html", 500},
             {k1 + "ascmhl/0001_Ilvy_Card 01.mhl", 500}, {k2 + "B001.mov", 100}, {k2 + "ascmhl/0001_Ilvy_Card 02.mhl", 100},
             {"lose.txt", 10}})
      alter_setzen(t.datei("main/P/" + pfad, std::string(groesse, 'x')), seconds(600));
    if (f.schon_halb) t.datei("backup/P/" + k1 + "A001.mov", std::string(1000, 'x'));
    test::FehlerDateisystem fs_fehler;
    // The faked file system reports f.frei as the backup's free space.
    fs_fehler.platz_setzen(Speicherplatz{f.frei, 1});

    auto r = sicherung_abgleichen(q, s, test::mit_uhr(uhr, fs_fehler));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->passt_nicht, f.passt ? std::vector<std::string>{} : std::vector<std::string>{f.text});
    EXPECT_EQ(fs::exists(s / k1 / "A002.mov"), f.passt);
    EXPECT_EQ(fs::exists(s / k1 / "ascmhl"), f.passt);
    if (!f.passt) {
      // A card left out leaves nothing on the backup, not even its folder.
      EXPECT_FALSE(fs::exists(s / k1));
    }
    // Card 02 and the loose file arrive in every case, also when card 01 is left out ahead of
    // them.
    EXPECT_EQ(test::lesen(s / k2 / "B001.mov"), std::string(100, 'x'));
    EXPECT_TRUE(fs::exists(s / k2 / "ascmhl/0001_Ilvy_Card 02.mhl"));
    EXPECT_TRUE(fs::exists(s / "lose.txt"));
  }
}

// Within a card folder the card's files go first, then the certificate page
// and checksum lists, then the history with its chain last; a pass that stops
// or fails inside it leaves a folder without them and names it unfinished,
// and a card file that waits holds the records back.
TEST(SicherungAbgleichen, ACardFolderGetsItsRecordsOnlyAfterItsFiles) {
  const std::vector<std::string> dateien = {"A.mov", "K certificate.html", "K.md5", "Z.mov", "ascmhl/0001_K.mhl",
                                            "ascmhl/ascmhl_chain.xml", "zz/clip.mov"};
  // Card files in path order first, then the certificate page and checksum list, then the
  // generation and the chain last.
  const std::vector<std::string> reihenfolge_soll = {"A.mov", "Z.mov", "zz/clip.mov", "K certificate.html", "K.md5",
                                                     "ascmhl/0001_K.mhl", "ascmhl/ascmhl_chain.xml"};
  auto anlegen = [&](test::TempOrdner& t) {
    for (const auto& d : dateien) alter_setzen(t.datei("main/P/K/" + d, d), seconds(600));
  };
  const std::vector<std::string> aufzeichnungen = {"A.mov", "K certificate.html", "ascmhl/0001_K.mhl"};
  auto keine_aufzeichnung = [&](const fs::path& k) {
    for (const char* d : {"K certificate.html", "K.md5", "ascmhl"}) EXPECT_FALSE(fs::exists(k / d)) << d;
  };

  {
    SCOPED_TRACE("order");
    test::TempOrdner t;
    anlegen(t);
    std::vector<std::string> reihenfolge;
    test::FehlerDateisystem fs_fehler;
    // Each source file's read hook appends its name, so reihenfolge records the copy order.
    for (const auto& d : dateien) fs_fehler.nach_lesen(t / "main/P/K" / d, 0, [&reihenfolge, d] { reihenfolge.push_back(d); });
    auto r = sicherung_abgleichen(t / "main/P", t / "backup/P", test::mit_uhr(uhr, fs_fehler));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(reihenfolge, reihenfolge_soll);
    EXPECT_EQ(r->kopiert, dateien.size());
  }
  {
    SCOPED_TRACE("a card starts");
    test::TempOrdner t;
    anlegen(t);
    int gefragt = 0;
    // The stop function answers true on its third call. Z.mov is already copied by then, none of
    // the records are, and unfertig names the card folder.
    auto r = sicherung_abgleichen(t / "main/P", t / "backup/P", umgebung(), [&] { return ++gefragt == 3; });
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->abgebrochen);
    EXPECT_EQ(r->unfertig, "K on backup is unfinished");
    EXPECT_TRUE(fs::exists(t / "backup/P/K/Z.mov"));
    keine_aufzeichnung(t / "backup/P/K");
  }
  {
    SCOPED_TRACE("a copy fails");
    test::TempOrdner t;
    anlegen(t);
    test::FehlerDateisystem fs_fehler;
    // Corrupting the copy under its temporary name in the target folder makes its check fail. The
    // error is prefixed with the unfinished card and names the final path, and no record has been
    // written.
    fs_fehler.verfaelschen(t / "backup/P/K/zz/.ovrel-sync-clip.mov");
    auto r = sicherung_abgleichen(t / "main/P", t / "backup/P", test::mit_uhr(uhr, fs_fehler));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "K on backup is unfinished: Checksum mismatch: " + (t / "backup/P/K/zz/clip.mov").string());
    keine_aufzeichnung(t / "backup/P/K");
  }
  {
    SCOPED_TRACE("a card file waits");
    test::TempOrdner t;
    anlegen(t);
    // Z.mov, only 10 s old, waits and holds back the four records: wartend 5 = Z.mov, certificate,
    // checksum list, generation and chain. Kopiert 2 = A.mov and zz/clip.mov.
    alter_setzen(t / "main/P/K/Z.mov", seconds(10));
    auto r = sicherung_abgleichen(t / "main/P", t / "backup/P", umgebung());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->kopiert, 2u);
    EXPECT_EQ(r->wartend, 5u);
    keine_aufzeichnung(t / "backup/P/K");
    // A waiting file leaves unfertig unset: the pass ended normally.
    EXPECT_FALSE(r->unfertig);
  }
}

TEST(SicherungAbgleichen, PathOrderAndAnEarlyEnd) {
  test::TempOrdner t;
  // The expected order is A/a, A/z, A b, A-b, B: a folder's contents come before names that go on
  // with a space or '-'.
  for (const char* p : {"A-b", "A/z", "A b", "B", "A/a"}) alter_setzen(t.datei(std::string("main/") + p, "x"), seconds(600));
  std::vector<std::string> reihenfolge;
  test::FehlerDateisystem fs_fehler;
  for (const char* p : {"A-b", "A/z", "A b", "B", "A/a"})
    fs_fehler.nach_lesen(t / "main" / p, 0, [&reihenfolge, p] { reihenfolge.push_back(p); });
  int gefragt = 0;
  // Stopping on the fourth question leaves three copies; A-b would have been next.
  auto r = sicherung_abgleichen(t / "main", t / "backup", test::mit_uhr(uhr, fs_fehler),
                                [&] { return ++gefragt == 4; });
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->abgebrochen);
  EXPECT_EQ(r->kopiert, 3u);
  EXPECT_EQ(reihenfolge, (std::vector<std::string>{"A/a", "A/z", "A b"}));
  // The file it stopped before is named: the pass is no backup in sync.
  EXPECT_EQ(r->unfertig, "A-b is not on " + (t / "backup").parent_path().filename().string() + " yet");
}

TEST(SicherungAbgleichen, TargetsThatAppearDuringTheCopyAreCompared) {
  test::TempOrdner t;
  alter_setzen(t.datei("main/anders", "12345"), seconds(600));
  alter_setzen(t.datei("main/gleich", "12345"), seconds(600));
  test::FehlerDateisystem fs_fehler;
  // The targets appear after the source is read and before the copy lands. "anders" differs in
  // size, so it becomes a conflict and keeps "1". "gleich" has the same size, so it counts as in
  // sync and keeps "abcde". Neither counts as copied.
  fs_fehler.nach_lesen(t / "main/anders", 0, [&] { t.datei("backup/anders", "1"); });
  fs_fehler.nach_lesen(t / "main/gleich", 0, [&] { t.datei("backup/gleich", "abcde"); });
  auto r = sicherung_abgleichen(t / "main", t / "backup", test::mit_uhr(uhr, fs_fehler));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->kopiert, 0u);
  EXPECT_EQ(r->konflikte, (std::vector<std::string>{"anders"}));
  EXPECT_EQ(test::lesen(t / "backup/anders"), "1");
  EXPECT_EQ(test::lesen(t / "backup/gleich"), "abcde");
}

TEST(SicherungAbgleichen, MissingOrHiddenSourceAndFailures) {
  test::TempOrdner t;
  // A missing source is no error and copies nothing; a hidden source folder such as .P is skipped
  // too.
  auto r = sicherung_abgleichen(t / "weg", t / "backup", umgebung());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kopiert, 0u);
  alter_setzen(t.datei(".P/a", "x"), seconds(600));
  r = sicherung_abgleichen(t / ".P", t / "backup", umgebung());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kopiert, 0u);

  alter_setzen(t.datei("P/a", "x"), seconds(600));
  alter_setzen(t.datei("P/b", "x"), seconds(600));
  test::FehlerDateisystem fs_fehler;
  // Corrupting b's temporary copy fails the pass with a checksum error naming b's final path. a,
  // copied before it, stays, and b never appears under its final name.
  fs_fehler.verfaelschen(t / "backup/.ovrel-sync-b");
  r = sicherung_abgleichen(t / "P", t / "backup", test::mit_uhr(uhr, fs_fehler));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Checksum mismatch: " + (t / "backup/b").string());
  EXPECT_TRUE(fs::exists(t / "backup/a"));
  EXPECT_FALSE(fs::exists(t / "backup/b"));

  // The walk lists folders through the environment's files too.
  alter_setzen(t.datei("P/sub/c", "x"), seconds(600));
  test::FehlerDateisystem kaputt;
  // A listing failure in a subfolder fails the whole pass with the system's error text, and
  // nothing of sub reaches the backup.
  kaputt.auflisten_scheitert(t / "P/sub");
  r = sicherung_abgleichen(t / "P", t / "backup", test::mit_uhr(uhr, kaputt));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Couldn't read " + (t / "P/sub").string() + " (Input/output error)");
  EXPECT_FALSE(fs::exists(t / "backup/sub"));
}

}  // namespace
}  // namespace ovrel
