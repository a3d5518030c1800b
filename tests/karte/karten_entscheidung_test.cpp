#include "karte/karten_entscheidung.h"

#include <gtest/gtest.h>

#include "karte/kartendokumente.h"
#include "log/kartenstand.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using test::TempOrdner;

Entry lauf(const TempOrdner& t, std::string ordner, Kartenstatus s, std::string probe = "p") {
  Entry e;
  e.production = "Film";
  e.fingerprint = "fp";
  e.probe = std::move(probe);
  e.status = std::move(s);
  e.folder = ordner;
  e.dest_a = (t / ("a/" + ordner)).string();
  e.backups = {(t / ("b/" + ordner)).string()};
  e.started = ordner;
  std::filesystem::create_directories(e.dest_a);
  std::filesystem::create_directories(e.backups[0]);
  return e;
}

TEST(KartenEntscheidung, DuplicateOnlyWhileItsFoldersExist) {
  TempOrdner t;
  std::vector<Entry> log = {lauf(t, "01", Kartenstatus::verifiziert(), "anders"),
                            lauf(t, "02", Kartenstatus::verifiziert()), lauf(t, "03", Kartenstatus::verifiziert(), "")};
  EXPECT_EQ(duplikat_finden(log, "Film", "fp", "p", system_dateisystem())->folder, "02");
  EXPECT_FALSE(duplikat_finden(log, "Andere", "fp", "p", system_dateisystem()));
  std::filesystem::remove_all(log[1].backups[0]);
  EXPECT_EQ(duplikat_finden(log, "Film", "fp", "p", system_dateisystem())->folder, "03");
  std::filesystem::remove_all(log[2].dest_a);
  EXPECT_FALSE(duplikat_finden(log, "Film", "fp", "p", system_dateisystem()));
}

// A run whose copy a drive check found changed or missing is no duplicate
// and holds nothing saved: the card is copied again, and the decision names
// that run as the one it replaces. Cleared by a later check, it is saved again.
TEST(KartenEntscheidung, ARunFoundChangedIsNotSaved) {
  TempOrdner t;
  std::vector<Entry> log = {lauf(t, "01", Kartenstatus::verifiziert()), lauf(t, "02", Kartenstatus::verifiziert(), "anders")};
  ASSERT_TRUE(befund_setzen(log[0], Befund{log[0].backups[0], "2026-12-02 09:00:00", 1, 0}));
  EXPECT_FALSE(duplikat_finden(log, "Film", "fp", "p", system_dateisystem()));
  const auto beanstandet = beanstandete_finden(log, "Film", "fp", "p");
  ASSERT_EQ(beanstandet.size(), 1u);
  EXPECT_EQ(beanstandet[0].folder, "01");
  EXPECT_TRUE(beanstandete_finden(log, "Film", "fp", "anders").empty());
  EXPECT_EQ(fruehere_eintraege(log, "Film").size(), 1u);
  EXPECT_EQ(fruehere_eintraege(log, "Film")[0].name, "02");

  ASSERT_TRUE(befund_aufheben(log[0], log[0].backups[0], "", Pruefbeginn{"2026-12-02 10:00:00", std::nullopt}));
  EXPECT_EQ(duplikat_finden(log, "Film", "fp", "p", system_dateisystem())->folder, "01");
  EXPECT_TRUE(beanstandete_finden(log, "Film", "fp", "p").empty());
  EXPECT_EQ(fruehere_eintraege(log, "Film").size(), 2u);
}

TEST(KartenEntscheidung, ResumeConsidersOnlyTheNewestFailedRun) {
  TempOrdner t;
  std::vector<Entry> log = {lauf(t, "01", Kartenstatus::fehler("x")), lauf(t, "02", Kartenstatus::fehler("y")),
                            lauf(t, "03", Kartenstatus::verifiziert())};
  EXPECT_EQ(fortsetzung_finden(log, "Film", "fp", "p", system_dateisystem())->folder, "02");
  // The main drive's folder removed: the backup's still holds the run.
  std::filesystem::remove_all(log[1].dest_a);
  EXPECT_EQ(fortsetzung_finden(log, "Film", "fp", "p", system_dateisystem())->folder, "02");
  std::filesystem::remove_all(log[1].backups[0]);
  EXPECT_FALSE(fortsetzung_finden(log, "Film", "fp", "p", system_dateisystem()));
  // None left, but all can be made again where they were.
  auto wieder = [](const Entry& e) { return e.folder == "02"; };
  EXPECT_EQ(fortsetzung_finden(log, "Film", "fp", "p", system_dateisystem(), wieder)->folder, "02");
  EXPECT_FALSE(fortsetzung_finden(log, "Film", "fp", "anders", system_dateisystem()));
}

// A failed run is taken up only by the card of its probe. One without a
// probe, as older versions wrote running and failed runs, knows only the
// layout that another card of the same names and sizes shares: it is passed
// over, and an older run of the card is considered in its place.
TEST(KartenEntscheidung, AFailedRunWithoutAProbeIsNeverResumedByLayoutAlone) {
  TempOrdner t;
  std::vector<Entry> log = {lauf(t, "01", Kartenstatus::fehler("x")), lauf(t, "02", Kartenstatus::fehler("y"), "")};
  EXPECT_EQ(fortsetzung_finden(log, "Film", "fp", "p", system_dateisystem())->folder, "01");
  EXPECT_FALSE(fortsetzung_finden(log, "Film", "fp", "anders", system_dateisystem()));
  EXPECT_FALSE(fortsetzung_finden({log[1]}, "Film", "fp", "p", system_dateisystem()));
  EXPECT_FALSE(fortsetzung_finden({log[1]}, "Film", "fp", "", system_dateisystem()));
}

}  // namespace
}  // namespace ovrel
