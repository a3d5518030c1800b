#include "log/kartenstand.h"

#include <gtest/gtest.h>

#include "log/log_datei.h"

namespace ovrel {
namespace {

using Art = Kartenstand::Art;

const std::string haupt = "/media/MAIN/Harbour/Ilvy/Ilvy_Card 01";
const std::string sicherung = "/media/BACKUP/Harbour/Ilvy/Ilvy_Card 01";
const std::string befund_b = "Changed since it was saved \u2013 the drive check found 1 file changed in " + sicherung;
const std::string befund_a =
    "Changed since it was saved \u2013 the drive check found 1,200 files changed and 3 files missing in " + haupt;
const std::string unlesbar_b =
    "Couldn't be read back \u2013 the drive check found 2 files that couldn't be read in " + sicherung;
const std::string alles_b = "Changed since it was saved \u2013 the drive check found 1 file changed, 2 files "
                            "missing and 1 file that couldn't be read in " + sicherung;
const std::string cache = "copied \u2013 not verified on the medium on BACKUP";
const std::string mhl = "verified \u2013 not in the ASC MHL: a:b.mov";

Entry eintrag(Kartenstatus status, std::string warnung = {}, std::vector<Befund> befunde = {}) {
  Entry e;
  e.production = "Harbour";
  e.fingerprint = "00000000000000a1";
  e.dest_a = haupt;
  e.backups = {sicherung};
  e.status = std::move(status);
  e.warnung = std::move(warnung);
  e.befunde = std::move(befunde);
  return e;
}

// A card log's entries and the standing each answers, with what every
// question that asks it says.
TEST(Kartenstand, EachEntryHasOneStanding) {
  const Befund auf_b{sicherung, "2026-12-02 09:00:00", 1, 0};
  const Befund auf_a{haupt, "2026-12-03 09:00:00", 1200, 3};
  const Befund unlesbar_auf_b{sicherung, "2026-12-02 09:00:00", 0, 0, {}, {}, 2};
  const Befund alles_auf_b{sicherung, "2026-12-02 09:00:00", 1, 2, {}, {}, 1};
  struct Fall {
    const char* name;
    Entry e;
    Art art;
    std::string text;
    bool ganz_kopiert, verifiziert, beanstandet;
  };
  Entry ohne_backup = eintrag(Kartenstatus::verifiziert());
  ohne_backup.backups.clear();
  // An entry read only in part vouches for nothing, whatever else it says.
  auto teils = [](Entry e) {
    e.teils_gelesen = true;
    return e;
  };
  const std::string teils_text(teils_gelesen_text);
  const std::vector<Fall> faelle = {
      {"running", eintrag(Kartenstatus::laeuft()), Art::Laeuft, "Running", false, false, false},
      {"green", eintrag(Kartenstatus::verifiziert()), Art::Verifiziert, "Saved and verified", true, true, false},
      {"no backup", ohne_backup, Art::Verifiziert, "Saved and verified \u2013 no backup", true, true, false},
      {"not in the ASC MHL", eintrag(Kartenstatus::verifiziert(), mhl), Art::Verifiziert, mhl, true, true, false},
      {"amber", eintrag(Kartenstatus::verifiziert(), cache), Art::NichtAufMedium, cache, true, false, false},
      {"failed", eintrag(Kartenstatus::fehler("Disk full")), Art::Fehler, "Error: Disk full", false, false, false},
      {"interrupted", eintrag(Kartenstatus::fehler(std::string(unterbrochen_meldung))), Art::Unterbrochen,
       "Error: " + std::string(unterbrochen_meldung), false, false, false},
      {"changed on the backup", eintrag(Kartenstatus::verifiziert(), {}, {auf_b}), Art::Beanstandet, befund_b, false,
       false, true},
      // Unread is no change, yet nothing proves the copy.
      {"unreadable on the backup", eintrag(Kartenstatus::verifiziert(), {}, {unlesbar_auf_b}), Art::Beanstandet,
       unlesbar_b, false, false, true},
      {"changed, missing and unreadable", eintrag(Kartenstatus::verifiziert(), {}, {alles_auf_b}), Art::Beanstandet,
       alles_b, false, false, true},
      {"changed on both, the newest first", eintrag(Kartenstatus::verifiziert(), {}, {auf_b, auf_a}), Art::Beanstandet,
       befund_a + " \u00b7 " + befund_b, false, false, true},
      {"amber and changed: the finding, then the run's warning", eintrag(Kartenstatus::verifiziert(), cache, {auf_b}),
       Art::Beanstandet, befund_b + " \u00b7 " + cache, false, false, true},
      {"an older version's finding in the warning", eintrag(Kartenstatus::verifiziert(), befund_a), Art::Beanstandet,
       befund_a, false, false, true},
      // A failed run is its failure, whatever a check found of an earlier one.
      {"failed with a finding", eintrag(Kartenstatus::fehler("x"), {}, {auf_b}), Art::Fehler, "Error: x", false,
       false, false},
      {"read in part: verified", teils(eintrag(Kartenstatus::verifiziert())), Art::TeilsGelesen, teils_text, false,
       false, false},
      {"read in part: amber", teils(eintrag(Kartenstatus::verifiziert(), cache)), Art::TeilsGelesen, teils_text,
       false, false, false},
      {"read in part: changed", teils(eintrag(Kartenstatus::verifiziert(), {}, {auf_b})), Art::TeilsGelesen,
       teils_text, false, false, false},
      {"read in part: failed", teils(eintrag(Kartenstatus::fehler("x"))), Art::TeilsGelesen, teils_text, false,
       false, false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const Kartenstand s = kartenstand(f.e);
    EXPECT_EQ(s.art, f.art);
    EXPECT_EQ(s.text, f.text);
    EXPECT_EQ(ergebnis_text(f.e), f.text);
    EXPECT_EQ(s.ganz_kopiert(), f.ganz_kopiert);
    EXPECT_EQ(kopien_verifiziert(f.e), f.verifiziert);
    EXPECT_EQ(pruefung_beanstandet(f.e), f.beanstandet);
  }
}

// A finding whose folder or counts couldn't be read still says something true.
TEST(Kartenstand, AFindingWithoutItsFolderOrCountsStillNamesSomething) {
  const std::string anfang = "Changed since it was saved \u2013 the drive check found ";
  EXPECT_EQ(befund_text(Befund{"", "2026-12-02 09:00:00", 2, 0}), anfang + "2 files changed in one of its card folders");
  EXPECT_EQ(befund_text(Befund{sicherung, "2026-12-02 09:00:00", 0, 0}),
            anfang + "files changed or missing in " + sicherung);
}

TEST(Kartenstand, AnOlderVersionsFindingKeepsItsFolderAndCounts) {
  const auto befunde = befunde_von(eintrag(Kartenstatus::verifiziert(), befund_a));
  ASSERT_EQ(befunde.size(), 1u);
  EXPECT_EQ(befunde[0], (Befund{haupt, "", 1200, 3}));
  EXPECT_EQ(befund_text(befunde[0]), befund_a);
}

// Checks of each drive, in turn, and the findings that stand after each:
// the newest of a folder's checks wins, a clean one too; another folder's stays.
TEST(Kartenstand, TheNewestCheckOfAFolderWins) {
  struct Schritt {
    const char* name;
    std::string ordner, geprueft;
    bool ganz;
    bool aendert;
    std::vector<std::string> stehen;  // folders with a finding after it, newest first
  };
  const std::vector<Schritt> schritte = {
      {"backup changed", sicherung, "2026-12-02 09:00:00", false, true, {sicherung}},
      {"the same again", sicherung, "2026-12-02 09:00:00", false, false, {sicherung}},
      {"main changed", haupt + "/", "2026-12-02 10:00:00", false, true, {haupt, sicherung}},
      {"an earlier clean check of the backup ends late", sicherung, "2026-12-01 08:00:00", true, false,
       {haupt, sicherung}},
      {"an earlier check's finding ends late", haupt, "2026-12-01 08:00:00", false, false, {haupt, sicherung}},
      {"backup whole again", sicherung, "2026-12-02 11:00:00", true, true, {haupt}},
      {"a folder the card doesn't have", "/media/OTHER/x", "2026-12-02 12:00:00", true, false, {haupt}},
      {"main whole again", haupt, "2026-12-02 12:00:00", true, true, {}},
  };
  Entry e = eintrag(Kartenstatus::verifiziert(), mhl);
  for (const Schritt& s : schritte) {
    SCOPED_TRACE(s.name);
    const auto eigen = ordner_des_eintrags(e, s.ordner);
    bool geaendert = false;
    if (s.ganz) geaendert = befund_aufheben(e, s.ordner, "", Pruefbeginn{s.geprueft, std::nullopt});
    else if (eigen) geaendert = befund_setzen(e, Befund{*eigen, s.geprueft, 1, 0});
    EXPECT_EQ(geaendert, s.aendert);
    std::vector<std::string> stehen;
    for (const Befund& b : kartenstand(e).befunde) stehen.push_back(b.ordner);
    EXPECT_EQ(stehen, s.stehen);
    // The run's own warning stays through it all.
    EXPECT_EQ(kartenstand(e).hinweis, mhl);
  }
  EXPECT_EQ(kartenstand(e).art, Art::Verifiziert);
}

// An older version's finding is turned into the folder's own when a check
// changes the entry: a clean check of its folder clears it, one of another
// folder leaves it.
TEST(Kartenstand, AnOlderVersionsFindingIsClearedByACheckOfItsFolder) {
  Entry e = eintrag(Kartenstatus::verifiziert(), befund_a);
  EXPECT_TRUE(befund_aufheben(e, sicherung, "uuid:b1", Pruefbeginn{"2026-12-02 09:00:00", std::nullopt}));
  EXPECT_EQ(e.warnung, "");
  ASSERT_EQ(e.befunde.size(), 1u);
  EXPECT_EQ(kartenstand(e).text, befund_a);
  // It names no drive: a check of any drive at its folder answers it.
  EXPECT_TRUE(befund_aufheben(e, haupt, "uuid:a1", Pruefbeginn{"2026-12-02 09:00:00", std::nullopt}));
  EXPECT_EQ(kartenstand(e).art, Art::Verifiziert);
  EXPECT_EQ(kartenstand(e).text, "Saved and verified");
}

// A run that isn't verified takes no finding: the check is about saved copies.
TEST(Kartenstand, OnlyAVerifiedRunTakesAFinding) {
  for (const Kartenstatus& s : {Kartenstatus::laeuft(), Kartenstatus::fehler("x")}) {
    Entry e = eintrag(s);
    EXPECT_FALSE(befund_setzen(e, Befund{sicherung, "2026-12-02 09:00:00", 1, 0}));
    EXPECT_TRUE(e.befunde.empty());
  }
}

// A finding belongs to the drive the check read: a check of another drive
// mounted at the same folder neither clears nor replaces it, and one of its
// own drive does. A finding of an older version names no drive: the first
// check of its folder answers it.
TEST(Kartenstand, AFindingBelongsToItsDrive) {
  struct Schritt {
    const char* name;
    std::string laufwerk;
    std::uint64_t ns;
    bool ganz;
    bool aendert;
    std::vector<std::string> stehen;  // the drives of the findings after it, newest first
  };
  const std::vector<Schritt> schritte = {
      {"B1 changed", "uuid:b1", 100, false, true, {"uuid:b1"}},
      {"B2 at the same place, whole", "uuid:b2", 200, true, false, {"uuid:b1"}},
      {"a drive that can't be told, whole", "", 250, true, false, {"uuid:b1"}},
      {"B2 changed", "uuid:b2", 300, false, true, {"uuid:b2", "uuid:b1"}},
      {"B1 whole again", "uuid:b1", 400, true, true, {"uuid:b2"}},
      {"B2 whole again", "uuid:b2", 500, true, true, {}},
  };
  Entry e = eintrag(Kartenstatus::verifiziert());
  for (const Schritt& s : schritte) {
    SCOPED_TRACE(s.name);
    const Pruefbeginn beginn{"2026-12-02 09:00:00", s.ns};
    const bool geaendert = s.ganz ? befund_aufheben(e, sicherung, s.laufwerk, beginn)
                                  : befund_setzen(e, Befund{sicherung, beginn.text, 1, 0, s.laufwerk, s.ns});
    EXPECT_EQ(geaendert, s.aendert);
    std::vector<std::string> stehen;
    for (const Befund& b : kartenstand(e).befunde) stehen.push_back(b.laufwerk);
    EXPECT_EQ(stehen, s.stehen);
  }

  Entry alt = eintrag(Kartenstatus::verifiziert(), {}, {Befund{sicherung, "2026-12-02 09:00:00", 1, 0}});
  EXPECT_TRUE(befund_setzen(alt, Befund{sicherung, "2026-12-02 10:00:00", 2, 0, "uuid:b1", 1}));
  ASSERT_EQ(alt.befunde.size(), 1u);
  EXPECT_EQ(alt.befunde[0].laufwerk, "uuid:b1");
}

// A copy belongs to the drive its run wrote it to: a check of another drive
// at its place neither sets nor clears its finding, and a drive that can't
// be told apart from another (a device number) sets one, never clears one.
// An entry that names no drive of its copy keeps the rule by the findings'
// drives alone, but for such a drive too.
TEST(Kartenstand, ACopyBelongsToTheDriveItsRunWrote) {
  struct Schritt {
    const char* name;
    std::string laufwerk;
    bool ganz;
    bool aendert;
    std::vector<std::string> stehen;  // the drives of the findings after it, newest first
  };
  struct Fall {
    const char* name;
    std::map<std::string, std::string> laufwerke;
    std::vector<Schritt> schritte;
  };
  const std::vector<Fall> faelle = {
      {"written to B1",
       {{sicherung, "uuid:b1"}},
       {{"B2 at its place, changed", "uuid:b2", false, false, {}},
        {"B1 changed", "uuid:b1", false, true, {"uuid:b1"}},
        {"B2 whole", "uuid:b2", true, false, {"uuid:b1"}},
        {"a FUSE drive there, changed", "dev:0:53", false, true, {"dev:0:53", "uuid:b1"}},
        {"a FUSE drive there, whole", "dev:0:53", true, false, {"dev:0:53", "uuid:b1"}},
        {"B1 whole", "uuid:b1", true, true, {}}}},
      {"written to a FUSE drive",
       {{sicherung, "dev:0:53"}},
       {{"changed", "dev:0:53", false, true, {"dev:0:53"}},
        {"whole", "dev:0:53", true, false, {"dev:0:53"}},
        {"a drive with a UUID there, whole", "uuid:b1", true, false, {"dev:0:53"}}}},
      {"an older version's entry",
       {},
       {{"a FUSE drive changed", "dev:0:53", false, true, {"dev:0:53"}},
        {"that FUSE drive whole", "dev:0:53", true, false, {"dev:0:53"}},
        {"B1 changed", "uuid:b1", false, true, {"uuid:b1", "dev:0:53"}},
        {"B1 whole", "uuid:b1", true, true, {"dev:0:53"}}}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    Entry e = eintrag(Kartenstatus::verifiziert());
    e.laufwerke = f.laufwerke;
    std::uint64_t ns = 100;
    for (const Schritt& s : f.schritte) {
      SCOPED_TRACE(s.name);
      const Pruefbeginn beginn{"2026-12-02 09:00:00", ns += 100};
      const bool geaendert = s.ganz ? befund_aufheben(e, sicherung, s.laufwerk, beginn)
                                    : befund_setzen(e, Befund{sicherung, beginn.text, 1, 0, s.laufwerk, beginn.ns});
      EXPECT_EQ(geaendert, s.aendert);
      std::vector<std::string> stehen;
      for (const Befund& b : kartenstand(e).befunde) stehen.push_back(b.laufwerk);
      EXPECT_EQ(stehen, s.stehen);
    }
  }

  // The drives of its copies in log.json only where the run named them,
  // compared as normal paths; a folder named twice names no drive.
  Entry e = eintrag(Kartenstatus::verifiziert());
  e.laufwerke = {{haupt, "uuid:a1"}, {sicherung, "uuid:b1"}};
  const std::string text = log_text({e, eintrag(Kartenstatus::verifiziert())});
  auto gelesen = log_lesen(text);
  ASSERT_TRUE(gelesen) << gelesen.error();
  EXPECT_EQ(gelesen->entries.at(0), e);
  EXPECT_TRUE(gelesen->entries.at(1).laufwerke.empty());
  EXPECT_EQ(text.find("\"laufwerke\""), text.rfind("\"laufwerke\"")) << text;
  EXPECT_EQ(kopien_laufwerk(e, sicherung + "/", "uuid:b1"), Kopienlaufwerk::Dieses);
  EXPECT_EQ(kopien_laufwerk(e, haupt, "uuid:b1"), Kopienlaufwerk::Anderes);
  EXPECT_EQ(kopien_laufwerk(e, haupt, ""), Kopienlaufwerk::Ungewiss);
  EXPECT_EQ(kopien_laufwerk(e, "/media/MAIN/Harbour/Ilvy/Ilvy_Card 02", "uuid:a1"), Kopienlaufwerk::Ungenannt);
  std::string doppelt = text;
  const std::string zeile = "\"" + haupt + "\": \"uuid:a1\"";
  ASSERT_NE(doppelt.find(zeile), std::string::npos) << text;
  doppelt.replace(doppelt.find(zeile), zeile.size(), zeile + ", " + zeile);
  EXPECT_FALSE(log_lesen(doppelt));
  std::vector<Ungelesen> ungelesen;
  auto nachsichtig = log_lesen(doppelt, nullptr, &ungelesen);
  ASSERT_TRUE(nachsichtig) << nachsichtig.error();
  EXPECT_TRUE(nachsichtig->entries.at(0).laufwerke.empty());
  ASSERT_EQ(ungelesen.size(), 1u);
  EXPECT_EQ(ungelesen[0].felder.size(), 1u);
}

// Checks are ordered by the instants they began at: what the local time
// said then (another time zone, the clocks set back an hour) doesn't count.
// Only where a finding of an older version has no instant are the local
// time texts compared, as that version did.
TEST(Kartenstand, ChecksAreOrderedByTheirInstants) {
  struct Fall {
    const char* name;
    Befund befund;
    Pruefbeginn sauber;
    bool aufgehoben;
  };
  // 2026-12-17 13:16 UTC: 22:16 in Tokyo, 08:16 in New York.
  constexpr std::uint64_t tokio = 1'797'513'360'000'000'000;
  constexpr std::uint64_t minute = 60'000'000'000;
  const std::vector<Fall> faelle = {
      {"found in Tokyo, clean later in New York", Befund{sicherung, "2026-12-17 22:16:00", 1, 0, "", tokio},
       Pruefbeginn{"2026-12-17 08:26:00", tokio + 10 * minute}, true},
      {"begun earlier, its local time later (the clocks set back)",
       Befund{sicherung, "2026-10-25 02:20:00", 1, 0, "", tokio}, Pruefbeginn{"2026-10-25 02:50:00", tokio - 30 * minute},
       false},
      {"begun at the same instant", Befund{sicherung, "2026-12-17 22:16:00", 1, 0, "", tokio},
       Pruefbeginn{"2026-12-17 22:16:00", tokio}, true},
      {"an older version's finding: by its local time", Befund{sicherung, "2026-12-17 22:16:00", 1, 0},
       Pruefbeginn{"2026-12-17 22:20:00", tokio + 4 * minute}, true},
      {"an older version's finding, a local time before it", Befund{sicherung, "2026-12-17 22:16:00", 1, 0},
       Pruefbeginn{"2026-12-17 08:26:00", tokio + 10 * minute}, false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    Entry e = eintrag(Kartenstatus::verifiziert(), {}, {f.befund});
    EXPECT_EQ(befund_aufheben(e, sicherung, "", f.sauber), f.aufgehoben);
    // A finding of a check begun earlier doesn't replace it; one begun later does.
    Entry neuer = eintrag(Kartenstatus::verifiziert(), {}, {f.befund});
    Befund frueher = f.befund;
    frueher.geaendert = 7;
    if (frueher.geprueft_ns) {
      *frueher.geprueft_ns -= minute;
      frueher.geprueft = "2026-12-17 23:59:59";
      EXPECT_FALSE(befund_setzen(neuer, frueher));
    }
  }
  // The newest first, by instant.
  Entry e = eintrag(Kartenstatus::verifiziert(), {},
                    {Befund{haupt, "2026-12-17 22:16:00", 1, 0, "", tokio},
                     Befund{sicherung, "2026-12-17 08:26:00", 1, 0, "", tokio + 10 * minute}});
  ASSERT_EQ(kartenstand(e).befunde.size(), 2u);
  EXPECT_EQ(kartenstand(e).befunde[0].ordner, sicherung);
}

// The findings in log.json: only when there are any, each with its folder,
// check and counts, read back as written.
TEST(Kartenstand, FindingsRoundTripThroughTheLog) {
  Entry e = eintrag(Kartenstatus::verifiziert(), mhl,
                    {Befund{sicherung, "2026-12-02 09:00:00", 1, 0, "uuid:5e0c", 1'796'198'400'123'456'789},
                     Befund{haupt, "2026-12-03 09:00:00", 0, 2}});
  const std::string text = log_text({e, eintrag(Kartenstatus::verifiziert())});
  auto gelesen = log_lesen(text);
  ASSERT_TRUE(gelesen) << gelesen.error();
  ASSERT_EQ(gelesen->entries.size(), 2u);
  EXPECT_EQ(gelesen->entries[0], e);
  EXPECT_TRUE(gelesen->entries[1].befunde.empty());
  EXPECT_EQ(text.find("\"befunde\""), text.rfind("\"befunde\""));  // the clean entry has none
  EXPECT_NE(text.find("\"laufwerk\": \"uuid:5e0c\",\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"geprueft_ns\": 1796198400123456789\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\"laufwerk\""), text.rfind("\"laufwerk\""));  // an older version's finding has none
  std::string seite;
  entry_json_seite(seite, e);
  EXPECT_NE(seite.find("\"stand\":{\"art\":\"beanstandet\""), std::string::npos) << seite;
  EXPECT_NE(seite.find("\"ordner\":\"" + haupt + "\"}"), std::string::npos) << seite;
}

}  // namespace
}  // namespace ovrel
