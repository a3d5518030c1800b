#include "karte/karten_ergebnis.h"

#include <gtest/gtest.h>

#include "karte/karte_melden.h"
#include "log/log_datei.h"

namespace ovrel {
namespace {

TEST(KartenErgebnis, StatesAndMessages) {
  struct Fall {
    ErgebnisDaten d;
    const char* zustand;
    const char* meldung;
  };
  const std::vector<Fall> faelle = {
      {{.backups = 0, .dateien = 3, .bytes = 0}, "single", "3 files \u00b7 0 B \u00b7 saved \u2013 no backup"},
      {{.backups = 1, .dateien = 1, .bytes = 0}, "done", "1 file \u00b7 0 B \u00b7 verified on both drives"},
      {{.backups = 2, .dateien = 1, .bytes = 0}, "done", "1 file \u00b7 0 B \u00b7 verified on all 3 drives"},
      {{.backups = 1, .dateien = 1, .bytes = 0, .probleme = {"B: kaputt", "C: voll"}},
       "warn",
       "1 file \u00b7 0 B \u00b7 verified on both drives \u00b7 ASC MHL / certificate missing \u2013 B: kaputt \u00b7 C: voll"},
      {{.backups = 1, .dateien = 2, .bytes = 0, .fortgesetzt = {"A_Card 01", "A_Card 02"}, .mhl_verglichen = true, .extra = 4},
       "done",
       "New clips only (continues A_Card 01, A_Card 02) \u00b7 2 files \u00b7 0 B \u00b7 verified on both drives \u00b7 matches "
       "its ASC MHL \u00b7 4 files weren't in the old ASC MHL"},
      {{.backups = 1, .dateien = 3, .bytes = 0, .ungeprueft = {"A_Card 01"}},
       "done",
       "Saved again: A_Card 01 was copied before, but not verified on the medium \u00b7 3 files \u00b7 0 B \u00b7 "
       "verified on both drives"},
      {{.backups = 1, .dateien = 2, .bytes = 0, .fortgesetzt = {"A_Card 01"}, .ungeprueft = {"A_Card 02", "A_Card 03"}},
       "done",
       "Saved again: A_Card 02, A_Card 03 were copied before, but not verified on the medium \u00b7 New clips only "
       "(continues A_Card 01) \u00b7 2 files \u00b7 0 B \u00b7 verified on both drives"},
  };
  for (const auto& f : faelle) {
    auto e = karten_ergebnis(f.d);
    EXPECT_EQ(zustand_text(e.zustand), f.zustand) << f.meldung;
    EXPECT_EQ(e.meldung, f.meldung);
  }
}

TEST(KartenErgebnis, TitleAndWord) {
  EXPECT_EQ(karten_titel("Ilvy", 3, false), "Ilvy \u00b7 Card 03");
  EXPECT_EQ(karten_titel("Ilvy", 123, false), "Ilvy \u00b7 Card 123");
  EXPECT_EQ(karten_titel("Footage", 0, true), "Footage");
  EXPECT_EQ(ergebnis_wort(Kachelzustand::done), "verified");
  EXPECT_EQ(ergebnis_wort(Kachelzustand::warn), "verified \u2013 ASC MHL missing");
  EXPECT_EQ(ergebnis_wort(Kachelzustand::single), "saved \u2013 no backup");
  EXPECT_EQ(karten_ergebnis({.backups = 1}).wort, "verified");
  EXPECT_EQ(karten_ergebnis({.backups = 1, .probleme = {"B: kaputt"}}).wort, "verified \u2013 ASC MHL missing");
}

// Each warning's word and reason say what is so: a file left out of the ASC
// MHL is not a missing ASC MHL, and a copy read back from a cache is not verified.
TEST(KartenErgebnis, TheWordAndReasonOfEachWarning) {
  struct Fall {
    ErgebnisDaten d;
    std::string wort;
    std::string_view grund;
  };
  const std::vector<Fall> faelle = {
      {{.backups = 1, .ausgelassen = {"a:b.mov"}}, "verified \u2013 1 file not in the ASC MHL", kachelgrund::ausgelassen},
      {{.backups = 1, .ausgelassen = {"a", "b", "c", "d"}}, "verified \u2013 4 files not in the ASC MHL",
       kachelgrund::ausgelassen},
      {{.backups = 1, .probleme = {"B: kaputt"}, .ausgelassen = {"a"}}, "verified \u2013 ASC MHL missing", ""},
      {{.backups = 1, .aus_cache = {"B"}, .ausgelassen = {"a"}}, "copied \u2013 not verified on the medium",
       kachelgrund::cache},
      {{.backups = 1}, "verified", ""},
  };
  for (const auto& f : faelle) {
    auto e = karten_ergebnis(f.d);
    EXPECT_EQ(e.zustand, f.grund.empty() && f.wort == "verified" ? Kachelzustand::done : Kachelzustand::warn) << f.wort;
    EXPECT_EQ(e.wort, f.wort);
    EXPECT_EQ(e.grund, f.grund) << f.wort;
  }
}

// A destination whose driver can't read the copies back from the medium
// (a FUSE mount whose device cache can't be dropped) is not called verified.
TEST(KartenErgebnis, CopiesReadBackFromACacheAreNotCalledVerified) {
  auto e = karten_ergebnis({.backups = 1, .dateien = 2, .bytes = 0, .aus_cache = {"BACKUP"}});
  EXPECT_EQ(e.zustand, Kachelzustand::warn);
  EXPECT_EQ(e.wort, "copied \u2013 not verified on the medium");
  EXPECT_EQ(e.meldung, "2 files \u00b7 0 B \u00b7 copied, but not verified on the medium of BACKUP");
}

// A card copied again is "Saved again" only where the new copy is verified
// on its medium; where it isn't, it was copied again, and the tile says so.
TEST(KartenErgebnis, ACardCopiedAgainIsSavedAgainOnlyWhereItsCopyIsVerified) {
  struct Fall {
    ErgebnisDaten d;
    const char* meldung;
  };
  const std::vector<Fall> faelle = {
      {{.backups = 1, .dateien = 1, .nachgesichert = {"/b/A_Card 01"}},
       "Saved again: a drive check found /b/A_Card 01 changed since it was saved \u00b7 1 file \u00b7 0 B \u00b7 "
       "verified on both drives"},
      {{.backups = 1, .dateien = 1, .nachgesichert = {"/b/A_Card 01"}, .aus_cache = {"B"}},
       "Copied again: a drive check found /b/A_Card 01 changed since it was saved \u00b7 1 file \u00b7 0 B \u00b7 "
       "copied, but not verified on the medium of B"},
      {{.backups = 1, .dateien = 1, .ungeprueft = {"A_Card 01"}, .aus_cache = {"B"}},
       "Copied again: A_Card 01 was copied before, but not verified on the medium \u00b7 1 file \u00b7 0 B \u00b7 "
       "copied, but not verified on the medium of B"},
      // Amber for a missing ASC MHL alone: the copies are verified, the card saved again.
      {{.backups = 1, .dateien = 1, .probleme = {"B: full"}, .ungeprueft = {"A_Card 01"}},
       "Saved again: A_Card 01 was copied before, but not verified on the medium \u00b7 1 file \u00b7 0 B \u00b7 "
       "verified on both drives \u00b7 ASC MHL / certificate missing \u2013 B: full"},
  };
  for (const auto& f : faelle) EXPECT_EQ(karten_ergebnis(f.d).meldung, f.meldung);
}

// The card-log entry keeps every warning its tile shows, the gravest first,
// and says "verified" only where every copy was verified on its medium.
TEST(KartenErgebnis, TheEntryKeepsEveryWarningOfTheTile) {
  struct Fall {
    ErgebnisDaten d;
    std::string warnung;
  };
  const std::vector<Fall> faelle = {
      {{.backups = 1}, ""},
      {{.backups = 0}, ""},
      {{.backups = 1, .ausgelassen = {"a", "b", "c", "d"}}, "verified \u2013 not in the ASC MHL: a, b, c (+1 more)"},
      {{.backups = 1, .probleme = {"B: kaputt", "C: voll"}},
       "verified \u2013 ASC MHL / certificate missing \u2013 B: kaputt \u00b7 C: voll"},
      {{.backups = 1, .probleme = {"B: kaputt"}, .ausgelassen = {"a"}},
       "verified \u2013 ASC MHL / certificate missing \u2013 B: kaputt \u00b7 not in the ASC MHL: a"},
      {{.backups = 2, .aus_cache = {"B", "C"}}, "copied \u2013 not verified on the medium of B, C"},
      {{.backups = 1, .probleme = {"B: kaputt"}, .aus_cache = {"B"}, .ausgelassen = {"a"}},
       "copied \u2013 not verified on the medium of B \u00b7 ASC MHL / certificate missing \u2013 B: kaputt \u00b7 not in "
       "the ASC MHL: a"},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(eintrag_warnung(f.d), f.warnung);
    // The tile shows a warning exactly where the entry keeps one.
    EXPECT_EQ(karten_ergebnis(f.d).zustand == Kachelzustand::warn, !f.warnung.empty()) << f.warnung;
    Entry e;
    e.status = Kartenstatus::verifiziert();
    e.warnung = f.warnung;
    EXPECT_EQ(kopien_verifiziert(e), f.d.aus_cache.empty()) << f.warnung;
  }
}

// A card or drive gone during the copy: what went and what to do, then the
// copy's own failure, each said once.
TEST(KartenErgebnis, AFailureThatWentAwayIsSaidOnce) {
  const std::string weg = "/mnt/b/Mara/Mara_Card 01 went away during the copy \u2013 connect its drive again, then Retry";
  struct Fall {
    std::string fehler, meldung;
  };
  const std::vector<Fall> faelle = {
      {"/mnt/b/Mara/Mara_Card 01 went away during the copy", weg},
      {"/mnt/b is not reachable", weg + " (/mnt/b is not reachable)"},
      {"/mnt/a/Mara/Mara_Card 01 went away during the copy",
       weg + " (/mnt/a/Mara/Mara_Card 01 went away during the copy)"},
      {"", weg},
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(weg_meldung(weg, f.fehler), f.meldung) << f.fehler;
    EXPECT_EQ(weg_meldung(weg, f.fehler, "/mnt/b/Mara/Mara_Card 01"), f.meldung) << f.fehler;
  }
  // A failure on the folder gone names the file and the reason, not the folder again.
  const std::vector<Fall> im_ordner = {
      {"Couldn't write A001.MOV to /mnt/b/Mara/Mara_Card 01: Input/output error",
       weg + " (Couldn't write A001.MOV: Input/output error)"},
      {"Couldn't create the folder DCIM/100 in /mnt/b/Mara/Mara_Card 01: No such file or directory",
       weg + " (Couldn't create the folder DCIM/100: No such file or directory)"},
      {"Couldn't read back A001.MOV from /mnt/b/Mara/Mara_Card 01: Input/output error",
       weg + " (Couldn't read back A001.MOV: Input/output error)"},
      {"Couldn't write A001.MOV to /mnt/a/Mara/Mara_Card 01: Input/output error",
       weg + " (Couldn't write A001.MOV to /mnt/a/Mara/Mara_Card 01: Input/output error)"},
  };
  for (const Fall& f : im_ordner)
    EXPECT_EQ(weg_meldung(weg, f.fehler, "/mnt/b/Mara/Mara_Card 01"), f.meldung) << f.fehler;
  EXPECT_EQ(weg_meldung("A001 was removed during the copy \u2013 insert it again to resume", "Input/output error"),
            "A001 was removed during the copy \u2013 insert it again to resume (Input/output error)");
}

}  // namespace
}  // namespace ovrel
