#include "app/karten.h"

#include <gtest/gtest.h>

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using Z = KartenZustand;

// Each step's answer and the records after it: a source is running or waits
// in exactly one state, and an answer counts only for the state it answers.
TEST(Kartenbestand, EveryChangeIsOneTransitionOfOneRecord) {
  Kartenbestand b;
  EXPECT_TRUE(b.beginnen("/media/A", Kartenquelle::Laufwerk));
  EXPECT_FALSE(b.beginnen("/media/A", Kartenquelle::Laufwerk)) << "a running card gets no second thread";
  b.parken("/media/A", Z::wartet_auf_namen, "SN:1");
  EXPECT_FALSE(b.beginnen("/media/A", Kartenquelle::Laufwerk)) << "a parked card waits for its answer";
  EXPECT_FALSE(b.fortsetzen("/media/A", Z::wartet_auf_namen, "SN:2")) << "a stale dialog's key";
  EXPECT_FALSE(b.fortsetzen("/media/A", Z::wartet_auf_wahl));
  EXPECT_TRUE(b.fortsetzen("/media/A", Z::wartet_auf_namen, "SN:1"));
  EXPECT_FALSE(b.fortsetzen("/media/A", Z::wartet_auf_namen, "SN:1")) << "a double click";
  EXPECT_EQ(b.karten.at("/media/A"), (Karte{Kartenquelle::Laufwerk, Z::laeuft, "", std::nullopt, std::nullopt, 1}));

  // A folder waiting for a drive runs again through a new start, kind kept
  // in its record meanwhile; it is never running and waiting at once.
  EXPECT_TRUE(b.beginnen("/data/Ordner", Kartenquelle::Ordner));
  b.parken("/data/Ordner", Z::wartet_auf_platte);
  EXPECT_EQ(b.art("/data/Ordner"), Kartenquelle::Ordner);
  EXPECT_TRUE(b.eine_laeuft());
  b.beenden("/media/A");
  EXPECT_FALSE(b.eine_laeuft()) << "a card waiting for a drive doesn't hold anything off";
  EXPECT_TRUE(b.beginnen("/data/Ordner", Kartenquelle::Ordner));
  EXPECT_TRUE(b.wartende(Z::wartet_auf_platte).empty());
  EXPECT_TRUE(b.eine_aktiv());

  // The new-files answer is taken once.
  b.karten["/data/Ordner"].nur_neue = true;
  EXPECT_EQ(b.antwort_nehmen("/data/Ordner"), std::optional<bool>(true));
  EXPECT_EQ(b.antwort_nehmen("/data/Ordner"), std::nullopt);
  EXPECT_EQ(b.art("/media/none"), Kartenquelle::Laufwerk);

  // Given up by state and root: only the waiting ones on that volume.
  b.parken("/data/Ordner", Z::wartet_auf_projekt);
  EXPECT_FALSE(b.eine_aktiv()) << "a card waiting for a project doesn't count";
  EXPECT_TRUE(b.beginnen("/media/CARD/Clips", Kartenquelle::KartenOrdner));
  b.parken("/media/CARD/Clips", Z::wartet_auf_projekt);
  EXPECT_TRUE(b.beginnen("/media/CARDS", Kartenquelle::Laufwerk));
  b.parken("/media/CARDS", Z::wartet_auf_projekt);
  EXPECT_EQ(b.aufgeben(Z::wartet_auf_projekt, fs::path("/media/CARD")), std::vector<fs::path>{"/media/CARD/Clips"});
  EXPECT_EQ(b.alle_fortsetzen(Z::wartet_auf_projekt), (std::vector<fs::path>{"/data/Ordner", "/media/CARDS"}));
  EXPECT_FALSE(b.aufgeben("/media/CARDS", Z::wartet_auf_projekt)) << "it runs now";
  EXPECT_EQ(b.karten.size(), 2u);
}

// Every record has a number of its own, for the tile of its card: kept while
// the card parks and runs again, new for the next card at the same source.
TEST(Kartenbestand, EachRecordIsNumberedOnce) {
  Kartenbestand b;
  EXPECT_EQ(b.karte("/media/A"), nullptr);
  ASSERT_TRUE(b.beginnen("/media/A", Kartenquelle::Laufwerk));
  ASSERT_TRUE(b.beginnen("/media/B", Kartenquelle::Laufwerk));
  EXPECT_EQ(b.karte("/media/A")->nummer, 1u);
  EXPECT_EQ(b.karte("/media/B")->nummer, 2u);
  b.parken("/media/A", Z::wartet_auf_platte);
  ASSERT_TRUE(b.beginnen("/media/A", Kartenquelle::Laufwerk));
  b.parken("/media/A", Z::wartet_auf_namen, "SN:1");
  ASSERT_TRUE(b.fortsetzen("/media/A", Z::wartet_auf_namen, "SN:1"));
  EXPECT_EQ(b.karte("/media/A")->nummer, 1u);
  b.beenden("/media/A");
  ASSERT_TRUE(b.beginnen("/media/A", Kartenquelle::Laufwerk));
  EXPECT_EQ(b.karte("/media/A")->nummer, 3u);
  b.parken("/media/C", Z::wartet_auf_projekt);  // parked without a start: numbered all the same
  EXPECT_EQ(b.karte("/media/C")->nummer, 4u);
}

}  // namespace
}  // namespace ovrel
