/*
 * Tests the two commands that start a card flow: ordner_sichern, given a list of folder paths, and
 * wiederholen, given a card's fingerprint. Most tests go through BefehlFixture, whose starter only
 * records each started path in gestartet, so they check the answers, which paths start and the
 * kinds kept for them. The last two use KartenTest's card drives, the first of them with the real
 * card thread. ordner_sichern refuses to start anything without an open project.
 */
#include "app/kartenfluss/ordner_sichern.h"

#include <gtest/gtest.h>

#include "app/befehl_fixture.h"
#include "app/karten_fixture.h"
#include "app/karten_sicht.h"

namespace ovrel {
namespace {

using namespace test;
using Arten = std::map<fs::path, Kartenquelle>;

// Opens a project when it is built so ordner_sichern gets past its first check; quellen holds the
// folders each test creates.
struct OrdnerFixture : BefehlFixture {
  OrdnerFixture() { app->projekt_offen.setzen(true); }
  TempOrdner quellen;
};

TEST(OrdnerSichern, RefusedWithoutAnOpenProject) {
  BefehlFixture f;
  TempOrdner q;
  EXPECT_EQ(f.rufen("ordner_sichern", {{"pfade", {q.pfad().string()}}}), fehler("Open a project first"));
  EXPECT_TRUE(f.gestartet.empty());
  EXPECT_TRUE(test::laufend(*f.app).empty());
}

TEST(OrdnerSichern, StopsAtTheFirstPathThatIsNoFolder) {
  OrdnerFixture f;
  fs::create_directories(f.quellen / "A");
  fs::create_directories(f.quellen / "C");
  f.quellen.datei("Notiz.txt", "x");
  const std::string a = (f.quellen / "A").string(), b = (f.quellen / "B").string(), c = (f.quellen / "C").string();
  // Paths are taken in order: A starts before B fails, so the error names B, C is never started,
  // and A stays started.
  EXPECT_EQ(f.rufen("ordner_sichern", {{"pfade", {a, b, c}}}), fehler(b + " is not a folder"));
  EXPECT_EQ(f.gestartet, std::vector<fs::path>{a});
  const std::string datei = (f.quellen / "Notiz.txt").string();
  EXPECT_EQ(f.rufen("ordner_sichern", {{"pfade", {datei}}}), fehler(datei + " is not a folder"));
  // A single string in place of a list of paths is refused as well, and starts nothing.
  EXPECT_EQ(f.rufen("ordner_sichern", {{"pfade", "A"}}).ok, false);
  EXPECT_EQ(f.gestartet.size(), 1u);
}

TEST(OrdnerSichern, AFolderGetsOneCardThreadHoweverOftenItIsAdded) {
  OrdnerFixture f;
  fs::create_directories(f.quellen / "A");
  const std::string a = (f.quellen / "A").string();
  // The path and the same path with a trailing slash count as one folder, and a second call while
  // its thread still runs answers ok without starting another.
  EXPECT_EQ(f.rufen("ordner_sichern", {{"pfade", {a, a + "/"}}}), ok("null"));
  EXPECT_EQ(f.rufen("ordner_sichern", {{"pfade", {a}}}), ok("null"));  // still being copied
  EXPECT_EQ(f.gestartet, std::vector<fs::path>{a});
  EXPECT_EQ(test::laufend(*f.app), std::set<fs::path>{a});
}

TEST(OrdnerSichern, TheKindFollowsWhatTheFolderHolds) {
  OrdnerFixture f;
  // Mhl holds an ascmhl folder and Kopie a DCIM tree, so both count as card folders; a folder of
  // documents, and a symlink to it, stay plain folders.
  fs::create_directories(f.quellen / "Mhl/ascmhl");
  f.quellen.datei("Mhl/notes.txt", "x");
  f.quellen.datei("Kopie/DCIM/100MEDIA/C0001.MP4", "clip");
  f.quellen.datei("Dokumente/Plan.pdf", "pdf");
  fs::create_directory_symlink(f.quellen / "Dokumente", f.quellen / "Verweis");
  std::vector<std::string> pfade;
  for (const char* n : {"Mhl", "Kopie", "Dokumente", "Verweis"}) pfade.push_back((f.quellen / n).string());
  ASSERT_EQ(f.rufen("ordner_sichern", {{"pfade", pfade}}), ok("null"));
  EXPECT_EQ(test::arten(*f.app), (Arten{{f.quellen / "Mhl", Kartenquelle::KartenOrdner},
                                                  {f.quellen / "Kopie", Kartenquelle::KartenOrdner},
                                                  {f.quellen / "Dokumente", Kartenquelle::Ordner},
                                                  {f.quellen / "Verweis", Kartenquelle::Ordner}}));
  EXPECT_EQ(f.gestartet.size(), 4u);
}

TEST(Wiederholen, AnswersForEveryReasonItCantStart) {
  OrdnerFixture f;
  fs::create_directories(f.quellen / "Footage");
  fs::create_directories(f.quellen / "CARD");
  f.laufwerke.dazu({.wurzel = f.quellen / "CARD", .label = "A001"});
  // Two recorded sources: aa is a plain folder, bb a drive whose root is listed with the label
  // A001.
  f.app->karten.sperren()->herkunft = {{"00000000000000aa", {f.quellen / "Footage", Kartenquelle::Ordner}},
                                       {"00000000000000bb", {f.quellen / "CARD", Kartenquelle::Laufwerk}}};

  // An unknown fingerprint has no recorded source, so the answer asks for the card or folder
  // again.
  EXPECT_EQ(f.rufen("wiederholen", {{"fingerprint", "00000000000000cc"}}),
            fehler("Insert the card or add the folder again \u2013 ovrel continues where it stopped"));
  EXPECT_EQ(f.rufen("wiederholen", {{"fingerprint", "00000000000000aa"}}), ok("null"));
  // A source already running is refused by its folder's name, and its kind stays recorded once.
  EXPECT_EQ(f.rufen("wiederholen", {{"fingerprint", "00000000000000aa"}}), fehler("Footage is already running"));
  EXPECT_EQ(test::arten(*f.app), (Arten{{f.quellen / "Footage", Kartenquelle::Ordner}}));

  // With the drive's root gone, the answer names the drive's label instead of starting on a
  // missing path.
  fs::remove(f.quellen / "CARD");  // the reader was unplugged
  EXPECT_EQ(f.rufen("wiederholen", {{"fingerprint", "00000000000000bb"}}), fehler("Connect A001 again first"));
  fs::create_directories(f.quellen / "CARD");
  EXPECT_EQ(f.rufen("wiederholen", {{"fingerprint", "00000000000000bb"}}), ok("null"));
  // Only the folder retry recorded a kind; the drive retry adds none.
  EXPECT_EQ(test::arten(*f.app).size(), 1u) << "a drive gets no kind";
  EXPECT_EQ(f.gestartet, (std::vector<fs::path>{f.quellen / "Footage", f.quellen / "CARD"}));
}

// The real card flow behind both commands, on fixture folders.
TEST_F(KartenTest, AnAddedFolderIsSavedAndARetryFindsItSaved) {
  TempOrdner quelle;
  quelle.datei("Footage/a.txt", "eins");
  quelle.datei("Footage/sub/b.txt", "zwei");
  KartenStarter starten = [this](const fs::path& q) { karten_thread(*app, fenster, q, hooks); };
  ASSERT_TRUE(ordner_sichern(*app, {(quelle / "Footage").string()}, starten));
  ASSERT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  EXPECT_TRUE(fs::exists(backup.ziel() / "Test/Footage/sub/b.txt"));
  const std::string fp = ereignisse("card_id").back()["fingerprint"];
  // Once the card is done, no kind is left recorded for the folder.
  EXPECT_TRUE(test::arten(*app).empty());

  ASSERT_TRUE(wiederholen(*app, fp, starten));
  // The retry runs the flow again and finds the card already saved, so the log keeps one entry and
  // nothing is left running.
  EXPECT_EQ(letzte_karte()["state"], "dupe") << letzte_karte();
  EXPECT_EQ(log().size(), 1u);
  EXPECT_TRUE(test::laufend(*app).empty());
}

// A card pulled from its reader whose mount folder stays: the folder is there,
// empty, on the system disk. A retry must not run the card flow on it.
TEST_F(KartenTest, ARetryOfAPulledCardWaitsForTheCardItself) {
  kamera_karte();
  name_geben("Ilvy");
  sichern(karte.ziel());
  ASSERT_EQ(letzte_karte()["state"], "done") << letzte_karte();
  const std::string fp = ereignisse("card_id").back()["fingerprint"];
  std::vector<fs::path> gestartet;
  KartenStarter starten = [&](const fs::path& q) { gestartet.push_back(q); };

  ASSERT_TRUE(karte.abhaengen()) << karte.fehler();
  // The mount folder outlives the unmounted card, yet the retry answers with the card's label and
  // starts nothing until the card is mounted again.
  ASSERT_TRUE(fs::is_directory(karte.ziel()));
  EXPECT_EQ(wiederholen(*app, fp, starten), std::unexpected<std::string>("Connect CARD again first"));
  EXPECT_TRUE(gestartet.empty());
  EXPECT_TRUE(test::laufend(*app).empty());

  ASSERT_TRUE(karte.einhaengen()) << karte.fehler();
  EXPECT_TRUE(wiederholen(*app, fp, starten));
  EXPECT_EQ(gestartet, std::vector<fs::path>{karte.ziel()});
}

}  // namespace
}  // namespace ovrel
