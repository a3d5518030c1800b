/*
 * Checks the helpers that prepare a sync run. It covers choosing sound files, picking a
 * production's earlier verified cards and keeping those whose folder still exists, writing a
 * clip's sync note, and finding videos that have no timecode match.
 */
#include "tonsync/sync_lauf.h"

#include <gtest/gtest.h>

#include "log/logbuch.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

TEST(TondateienFiltern, SoundFilesOutsideAscMhl) {
  std::vector<std::filesystem::path> pfade = {"/k/a.WAV", "/k/b.mov", "/k/c.Flac", "/k/ascmhl/d.wav",
                                              "/k/ASCMHL/e.wav", "/k/.wav", "/k/f.aiff", "/k/g.m4a", "/k/h.rf64"};
  // The extension test ignores case, so "a.WAV" and "c.Flac" are kept; only a folder named exactly
  // "ascmhl" is skipped, so "ASCMHL/e.wav" stays. A bare ".wav" and the ".m4a" file are dropped.
  EXPECT_EQ(tondateien_filtern(pfade), (std::vector<std::filesystem::path>{"/k/a.WAV", "/k/c.Flac", "/k/ASCMHL/e.wav",
                                                                           "/k/f.aiff", "/k/h.rf64"}));
}

TEST(FruehereKarten, VerifiedEntriesOfTheProductionWhoseFolderExistsWithTheirNotedClips) {
  test::TempOrdner tmp;
  std::filesystem::create_directories(tmp / "a");
  std::filesystem::create_directories(tmp / "c");
  tmp.datei("datei", "x");
  auto eintrag = [&](std::string production, const char* ordner, Kartenstatus status) {
    Entry e;
    e.production = std::move(production);
    e.dest_a = (tmp / ordner).string();
    e.fingerprint = ordner;
    e.status = std::move(status);
    return e;
  };
  std::vector<Entry> log = {eintrag("P", "a", Kartenstatus::verifiziert()),
                            eintrag("P", "b", Kartenstatus::verifiziert()),
                            eintrag("P", "c", Kartenstatus::fehler("x")),
                            eintrag("Q", "c", Kartenstatus::verifiziert()),
                            eintrag("P", "datei", Kartenstatus::verifiziert()),
                            eintrag("P ", "c", Kartenstatus::verifiziert()),
                            eintrag("P", "a", Kartenstatus::verifiziert())};
  log.back().clips = {Clip{.name = "CLIP/A.mov", .sync = "REC.WAV \u00b7 timecode"}, Clip{.name = "CLIP/B.mov"}};
  // Four entries remain: a, b, datei and the last a. The error-status card, production "Q" and "P
  // " with its trailing space are left out, and log order is kept, which puts b second.
  auto karten = fruehere_karten(Logbuch(log).geteilt(), "P");
  ASSERT_EQ(karten.size(), 4u);
  EXPECT_EQ(karten[1].ordner, tmp / "b");
  // b has no folder and datei is a file, so only the two entries for a survive; the last of them
  // keeps only its clip that carries a sync note.
  karten = vorhandene_karten(std::move(karten), system_dateisystem());
  ASSERT_EQ(karten.size(), 2u);
  EXPECT_EQ(karten[0].ordner, tmp / "a");
  EXPECT_EQ(karten[0].fingerprint, "a");
  EXPECT_TRUE(karten[0].vermerkt.empty());
  EXPECT_EQ(karten[1].vermerkt, std::vector<std::string>{"CLIP/A.mov"});
}

SyncTreffer treffer(const char* clip, const char* ton, Abgleichart art) {
  SyncTreffer t;
  t.clip.pfad = clip;
  t.ton.pfad = ton;
  t.art = art;
  return t;
}

TEST(SyncBeschreibung, NamesThePartner) {
  auto t = treffer("/k/CLIP/A001C003.MOV", "/r/TAKE0004.WAV", Abgleichart::timecode);
  EXPECT_EQ(sync_beschreibung("/k/CLIP/A001C003.MOV", t), "TAKE0004.WAV \u00b7 timecode");
  // The doubled slash still matches, so paths are compared in a normalised form; the name
  // differing only in case below does not match.
  EXPECT_EQ(sync_beschreibung("/k/CLIP//A001C003.MOV", t), "TAKE0004.WAV \u00b7 timecode");
  t.art = Abgleichart::waveform;
  EXPECT_EQ(sync_beschreibung("/r/TAKE0004.WAV", t), "A001C003.MOV \u00b7 waveform");
  EXPECT_EQ(sync_beschreibung("/r/take0004.wav", t), std::nullopt);
  t.clip.pfad = std::string("/k/\xff.mov");
  // The invalid byte 0xFF in the partner's name appears as U+FFFD in the note.
  EXPECT_EQ(sync_beschreibung("/r/TAKE0004.WAV", t), "\ufffd.mov \u00b7 waveform");
}

TEST(OhneTimecodeTreffer, RecordsNoMatchCovers) {
  std::vector<DateiProbe> videos(3);
  videos[0].pfad = "/k/a.mov";
  videos[1].pfad = "/k/b.mov";
  videos[2].pfad = "/k/c.mov";
  // The videos come back in their original order, minus b.mov, which the timecode match already
  // covers.
  auto uebrig = ohne_timecode_treffer(videos, {treffer("/k/b.mov", "/t.wav", Abgleichart::timecode)});
  ASSERT_EQ(uebrig.size(), 2u);
  EXPECT_EQ(uebrig[0].pfad, "/k/a.mov");
  EXPECT_EQ(uebrig[1].pfad, "/k/c.mov");
}

}  // namespace
}  // namespace ovrel
