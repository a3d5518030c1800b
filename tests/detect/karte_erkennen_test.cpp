/*
 * Tests whether a folder tree counts as a camera or recorder card. karte_erkennen answers
 * directly; Kartenbefunde gives the same answer again, computed once and then kept. A
 * FehlerDateisystem whose listings fail shows that recognition, clip listing, camera naming and
 * card dating read only through the Dateisystem passed in. The tables at the end pin down
 * clipname_kamera_id, erweiterung and ist_clip_datei.
 */
#include "detect/karte_erkennen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "detect/kamera.h"
#include "detect/kartenbefunde.h"
#include "detect/medien_filter.h"
#include "detect/wave_bau.h"
#include "fehler_dateisystem.h"
#include "ordner/kartendatum.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// bwf carries a bext chunk with the originator "Zoom" and no data; nackt_wav is a plain WAV with
// data but no bext, which alone never makes a recorder card.
std::string bwf() { return test::wave({test::chunk("fmt ", test::fmt(2, 48000)), test::chunk("bext", test::bext("Zoom", "", "", 0))}); }
std::string nackt_wav() { return test::wave({test::chunk("fmt ", test::fmt(2, 48000)), test::chunk("data", "abcd")}); }

// `n` empty files in the folder `ordner`.
void viele_dateien(const test::TempOrdner& o, const std::string& ordner, int n) {
  fs::create_directories(o / ordner);
  // Each temporary stream creates an empty file named by its index and closes it at the end of the
  // statement.
  for (int i = 0; i < n; ++i) std::ofstream(o / ordner / std::to_string(i));
}

// One row of the tree table: a description for the failure message, a builder for a fresh folder,
// and the expected answer.
struct Baum {
  const char* was;
  std::function<void(const test::TempOrdner&)> anlegen;
  bool karte;
};

TEST(KarteErkennen, FixtureTrees) {
  // Camera folder names match in any case but must be folders. A clip extension in the root
  // counts, even on a hidden name, but ".mp4" alone has none. ARRI-named clips count down to depth
  // 3, RED reels and clips at depth 2, and braw at depth 3. Trash and system folders are skipped.
  // A bext WAV marks a recorder only among the first five WAVs, down to depth 4, and outside
  // hidden folders.
  const std::vector<Baum> baeume = {
      {"lower-case dcim", [](auto& o) { fs::create_directories(o / "dcim/100CANON"); }, true},
      {"upper-case PRIVATE", [](auto& o) { fs::create_directories(o / "PRIVATE/M4ROOT"); }, true},
      {"file named DCIM is no folder", [](auto& o) { o.datei("DCIM", "x"); }, false},
      {"clip in the root", [](auto& o) { o.datei("clip.MP4"); }, true},
      {"hidden clip in the root", [](auto& o) { o.datei(".hidden.mp4"); }, true},
      {"name .mp4 has no extension", [](auto& o) { o.datei(".mp4"); }, false},
      {"plain mov in a folder", [](auto& o) { o.datei("Clips/clip.mov"); }, false},
      {"ARRI clip at depth 3", [](auto& o) { o.datei("a/b/A001C003_220101_R1AB.mov"); }, true},
      {"ARRI clip at depth 4", [](auto& o) { o.datei("a/b/c/A001C003_220101_R1AB.mov"); }, false},
      {"R3D at depth 2", [](auto& o) { o.datei("A001_0101AB.RDM/A001_C001.R3D"); }, true},
      {"RDC folder at depth 2", [](auto& o) { fs::create_directories(o / "A001.RDM/A001_C001_0101AB.RDC"); }, true},
      {"braw at depth 3", [](auto& o) { o.datei("x/y/clip.braw"); }, true},
      {"clips under .Trashes", [](auto& o) { o.datei(".Trashes/501/a.r3d"); o.datei(".Trashes/501/b.braw"); }, false},
      {"clips under System Volume Information",
       [](auto& o) { o.datei("System Volume Information/x.ari"); o.datei("$RECYCLE.BIN/S-1/y.cine"); }, false},
      {"recorder: only a later WAV has bext",
       [](auto& o) { o.datei("FOLDER01/01.WAV", nackt_wav()); o.datei("FOLDER01/02.WAV", nackt_wav());
                     o.datei("FOLDER01/03.WAV", bwf()); }, true},
      {"recorder: only the sixth WAV has bext",
       [](auto& o) { for (int i = 1; i <= 5; ++i) o.datei("F/0" + std::to_string(i) + ".wav", nackt_wav());
                     o.datei("F/06.wav", bwf()); }, false},
      {"recorder: iXML only, rf64 extension",
       [](auto& o) { o.datei("take.RF64", test::wave({test::chunk("iXML", "<BWFXML/>")}, "RF64")); }, true},
      {"recorder: bext WAV at depth 4", [](auto& o) { o.datei("a/b/c/t.wav", bwf()); }, true},
      {"recorder: bext WAV at depth 5", [](auto& o) { o.datei("a/b/c/d/t.wav", bwf()); }, false},
      {"recorder: bext in a .bwf under a hidden folder", [](auto& o) { o.datei(".cache/t.bwf", bwf()); }, false},
      {"data drive of documents",
       [](auto& o) { o.datei("Documents/letter.docx", "x"); o.datei("Documents/budget.xlsx", "x");
                     o.datei("Photos/holiday.jpg", "x"); o.datei("notes.txt", "x"); }, false},
      {"empty", [](auto&) {}, false},
      {"recorder: bext WAV within the first 2000 entries",
       [](auto& o) { viele_dateien(o, "A", 1990); o.datei("B/t.wav", bwf()); }, true},
      {"recorder: bext WAV after the first 2000 entries",
       [](auto& o) { viele_dateien(o, "A", 2000); o.datei("B/t.wav", bwf()); }, false},
  };
  // The last two rows show the walk's bound: 1,990 files plus the folders still reach B/t.wav
  // within 2,000 entries, while 2,000 files use up the bound first.
  for (const auto& b : baeume) {
    test::TempOrdner o;
    b.anlegen(o);
    EXPECT_EQ(karte_erkennen(o.pfad(), system_dateisystem()), b.karte) << b.was;
    // The kept answer is the same, the first time and the next.
    Kartenbefunde befunde;
    // The first call computes the answer and the second must return it from what Kartenbefunde
    // kept.
    for (int mal = 0; mal < 2; ++mal)
      EXPECT_EQ(befunde.ist_karte(o.pfad(), std::nullopt, system_dateisystem()), b.karte) << b.was;
  }
}

// Recognition reads the card only through the file interface: a card whose
// folders can't be listed is no card, has no clips, and is dated today.
TEST(KarteErkennen, EveryReadGoesThroughTheFileInterface) {
  test::TempOrdner karte;
  fs::create_directories(karte / "DCIM/100");
  karte.datei("DCIM/100/C0001.MP4");
  karte.datei("A001C003_220101_R1AB.mov");
  test::FehlerDateisystem dfs;
  EXPECT_TRUE(karte_erkennen(karte.pfad(), dfs));
  EXPECT_EQ(clip_dateien(karte.pfad(), dfs).size(), 2u);

  // With DCIM unlistable, only the ARRI clip in the root is left among the two clips.
  dfs.auflisten_scheitert(karte / "DCIM");
  EXPECT_EQ(clip_dateien(karte.pfad(), dfs), std::vector<fs::path>{karte / "A001C003_220101_R1AB.mov"});
  dfs.auflisten_scheitert(karte.pfad());
  EXPECT_FALSE(karte_erkennen(karte.pfad(), dfs));
  EXPECT_TRUE(clip_dateien(karte.pfad(), dfs).empty());
  EXPECT_EQ(kamera_erkennen(karte.pfad(), dfs).label, "Unknown device · no serial number");
  auto heute = std::chrono::system_clock::now();
  // An unreadable card is dated from the given time's local day.
  EXPECT_EQ(kartendatum(karte.pfad(), heute, dfs), datum_text(lokaler_tag(heute)));
}

// A path that doesn't exist gives false rather than an error.
TEST(KarteErkennen, MissingPathIsNoCard) { EXPECT_FALSE(karte_erkennen("/nonexistent/ovrel/card", system_dateisystem())); }

TEST(KarteErkennen, LinkedCameraFolderCounts) {
  test::TempOrdner o;
  fs::create_directories(o / "ziel");
  // The link named "Dcim" counts as a camera folder: the name matches in any case and the link is
  // followed to a folder.
  fs::create_directory_symlink(o / "ziel", o / "Dcim");
  EXPECT_TRUE(hat_kamera_ordner(o.pfad(), system_dateisystem()));
}

TEST(KarteErkennen, TonkarteFindetErsteMitBext) {
  test::TempOrdner o;
  o.datei("A/01.wav", nackt_wav());
  o.datei("A/02.wav", bwf());
  o.datei("B/01.wav", bwf());
  // The walk returns the first WAV with a bext chunk: A/01 has none, so A/02 wins over B/01, and
  // the parsed bext comes with it.
  auto fund = tonkarte_finden(o.pfad(), system_dateisystem());
  ASSERT_TRUE(fund);
  EXPECT_EQ(fund->first, o / "A/02.wav");
  EXPECT_EQ(fund->second.originator, "Zoom");
}

TEST(ClipnameKameraId, Table) {
  struct Fall { const char* name; std::optional<std::string> id; };
  // The rows show what the name needs: one or two reel letters with three or four digits, then C
  // and three digits, then a six-digit field directly before the ID. The ID has four or five
  // letters or digits and comes out upper-cased. Folders and the extension are ignored.
  for (const auto& f : {Fall{"A001C003_220101_R1AB.mxf", "R1AB"}, Fall{"/card/x/A001C003_220101_R1AB.mov", "R1AB"},
                        Fall{"A001C003_20220101_R1AB.mxf", std::nullopt}, Fall{"A001C003_220101_R1ABCD.mxf", std::nullopt},
                        Fall{"AB001C003_220101_R1AB.mxf", "R1AB"}, Fall{"A01C003_220101_R1AB.mxf", std::nullopt},
                        Fall{"A001C003_220101_r1ab.mxf", "R1AB"}, Fall{"A0001C003_220101_R1AB5.mxf", "R1AB5"},
                        Fall{"ABC001C003_220101_R1AB.mxf", std::nullopt}, Fall{"A001C03_220101_R1AB.mxf", std::nullopt},
                        Fall{"A001C003_220101.mxf", std::nullopt}, Fall{"A001C003_220101_R1-B.mxf", std::nullopt},
                        Fall{"A001C003_X_220101_R1AB.mxf", "R1AB"}, Fall{"AB", std::nullopt},
                        Fall{"A001C003_220101_R1AB", "R1AB"}, Fall{".mxf", std::nullopt}})
    EXPECT_EQ(clipname_kamera_id(f.name), f.id) << f.name;
}

TEST(Erweiterung, Table) {
  struct Fall { const char* name; std::optional<std::string> ext; };
  // The extension is lower-cased text after the last dot. A name whose only dot leads it, ".", and
  // ".." have none, and a trailing dot gives "". A bad byte before the dot doesn't matter; one
  // inside the extension gives none.
  for (const auto& f : {Fall{"clip.MP4", "mp4"}, Fall{"a.b.Wav", "wav"}, Fall{".hidden.mp4", "mp4"},
                        Fall{".mp4", std::nullopt}, Fall{"..", std::nullopt}, Fall{".", std::nullopt},
                        Fall{"name.", ""}, Fall{"README", std::nullopt}, Fall{"x\xff.mp4", "mp4"},
                        Fall{"x.mp\xff", std::nullopt}})
    EXPECT_EQ(erweiterung(f.name), f.ext) << f.name;
  EXPECT_TRUE(ist_clip_datei("/a/b/C0001.MXF"));
  EXPECT_TRUE(ist_clip_datei("x.insv"));
  EXPECT_FALSE(ist_clip_datei("x.wav"));
  EXPECT_FALSE(ist_clip_datei("mp4"));
}

}  // namespace
}  // namespace ovrel
