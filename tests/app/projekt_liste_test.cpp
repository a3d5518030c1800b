/*
 * Tests for keeping a Config's open production in step with its saved project list, and for
 * rebuilding that list from the card log. The offen helper gives a Config whose open production
 * already has destinations, naming, folder pattern, note and one drive identity, so
 * projekt_uebernehmen and produktion_setzen can be checked on storing and switching. The identity
 * tests build real folders in a temporary directory over fake drives with serials, file-system ids
 * and labels, then compare what kennungen_erneuern records with and without renewal. projekt_liste
 * is fed saved projects and log entries, and karten_aktiv is checked against cards set in a bare
 * AppState.
 */
#include "app/projekt_liste.h"

#include <gtest/gtest.h>

#include "app/karten_sicht.h"
#include "fake_laufwerke.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// Every setting a project stores is given a value that isn't a default, so one comparison of the
// stored project shows each setting carried over.
Config offen(std::string production) {
  Config c;
  c.production = std::move(production);
  c.dest_a = "/media/SHUTTLE";
  c.backups = {"/media/RAID"};
  c.ordner = "{name}/{card}";
  c.bericht_notiz = "Notiz";
  c.benennung = Benennung::Camera;
  c.kennungen = {{"/media/SHUTTLE", "0000000A"}};
  return c;
}

TEST(ProjektUebernehmen, AppendsOrReplaces) {
  Config c = offen("  Harbour \t");
  // The name is stored trimmed of blanks and tabs, so "  Harbour \t" becomes "Harbour"; a newly
  // stored project has an empty creation time.
  projekt_uebernehmen(c);
  ASSERT_EQ(c.projekte.size(), 1u);
  EXPECT_EQ(c.projekte[0], (Projekt{.name = "Harbour", .dest_a = "/media/SHUTTLE", .backups = {"/media/RAID"},
                                    .benennung = Benennung::Camera, .ordner = "{name}/{card}", .angelegt = "",
                                    .kennungen = {{"/media/SHUTTLE", "0000000A"}}, .notiz = "Notiz"}));

  // The creation time on the stored entry and another project put in front of it check that taking
  // over again finds the entry by name, updates it where it now stands (index 1) and keeps its
  // creation time.
  c.projekte[0].angelegt = "2026-01-02 03:04:05";
  c.projekte.insert(c.projekte.begin(), Projekt{.name = "Expo", .dest_a = "/x"});
  c.dest_a = "/media/NEU";
  projekt_uebernehmen(c);
  ASSERT_EQ(c.projekte.size(), 2u);
  EXPECT_EQ(c.projekte[1].dest_a, "/media/NEU");
  EXPECT_EQ(c.projekte[1].angelegt, "2026-01-02 03:04:05");

  // A name of only blanks stores nothing.
  Config leer = offen("   ");
  projekt_uebernehmen(leer);
  EXPECT_TRUE(leer.projekte.empty());

  // Names match case-sensitively: "harbour" stays, and "Harbour" is appended beside it.
  Config gross = offen("Harbour");
  gross.projekte = {Projekt{.name = "harbour", .dest_a = "/y"}};
  projekt_uebernehmen(gross);
  ASSERT_EQ(gross.projekte.size(), 2u);
  EXPECT_EQ(gross.projekte[1].name, "Harbour");
}

TEST(ProduktionSetzen, SwitchesAndKeepsTheOldOne) {
  Config c = offen("Harbour");
  c.projekte = {Projekt{.name = "Expo", .dest_a = "/media/EXPO", .ordner = "  {name}/Karte {card} ",
                        .angelegt = "2025-01-01 00:00:00", .notiz = "alt"}};
  // The chosen project's settings become the Config's: its backups (none here), its folder pattern
  // trimmed, its note as the report note, and the naming a Projekt has when it sets none, which is
  // expected to be Operator.
  produktion_setzen(c, c.projekte[0]);
  EXPECT_EQ(c.production, "Expo");
  EXPECT_EQ(c.dest_a, "/media/EXPO");
  EXPECT_TRUE(c.backups.empty());
  EXPECT_EQ(c.ordner, "{name}/Karte {card}");
  EXPECT_EQ(c.bericht_notiz, "alt");
  EXPECT_EQ(c.benennung, Benennung::Operator);
  // The production open until then is saved to the list after the chosen one, which keeps its
  // creation time and is stored with its trimmed pattern.
  ASSERT_EQ(c.projekte.size(), 2u);
  EXPECT_EQ(c.projekte[0].angelegt, "2025-01-01 00:00:00");
  EXPECT_EQ(c.projekte[0].ordner, "{name}/Karte {card}");
  EXPECT_EQ(c.projekte[1].name, "Harbour");  // the one open until now, with its settings
  EXPECT_EQ(c.projekte[1].dest_a, "/media/SHUTTLE");

  // A pattern of only blanks falls back to "{name}/{name}_Card {card}" in both the Config and the
  // project; a project not yet in the list is appended with an empty creation time.
  produktion_setzen(c, Projekt{.name = "Abgeleitet", .dest_a = "/media/D", .ordner = "   "});
  EXPECT_EQ(c.ordner, "{name}/{name}_Card {card}");
  ASSERT_EQ(c.projekte.size(), 3u);
  EXPECT_EQ(c.projekte[2].name, "Abgeleitet");
  EXPECT_EQ(c.projekte[2].angelegt, "");
  EXPECT_EQ(c.projekte[2].ordner, "{name}/{name}_Card {card}");
}

TEST(KennungenErneuern, KeepsOrRenews) {
  test::TempOrdner o;
  for (auto d : {"A/Film", "B/Film", "C/Film"}) fs::create_directories(o / d);
  test::FakeLaufwerke lw;
  // Serials are recorded as eight upper-case hex digits, so 0xB becomes "0000000B".
  lw.dazu({.wurzel = o / "A", .seriennummer = 0xA});
  lw.dazu({.wurzel = o / "B", .seriennummer = 0xB});
  lw.dazu({.wurzel = o / "C", .seriennummer = 0xC});
  auto s = [&](const char* rel) { return (o / rel).string(); };

  Config c;
  c.production = "Harbour";
  c.dest_a = o / "A/Film";                         // recorded with another drive's identity
  c.backups = {o / "B/Film", o / "weg/Film", o / "neu/fehlt", o / "C/Film"};
  // weg/Film and neu/fehlt are never created, so no drive holds them; alt/Film is recorded but is
  // no longer a destination.
  c.kennungen = {{s("A/Film"), "11111111"}, {s("weg/Film"), "22222222"}, {s("alt/Film"), "33333333"}};

  Config nein = c;
  // Without renewal, a recorded identity stays even where another drive is there now (A keeps
  // 11111111), and an unrecorded destination on a drive gets that drive's serial. One on no drive
  // keeps its old record or gets none, records of places no longer used are dropped, and the
  // result is saved as the project's too.
  kennungen_erneuern(nein, false, lw, system_dateisystem());
  EXPECT_EQ(nein.kennungen, (Kennungen{{s("A/Film"), "11111111"}, {s("B/Film"), "0000000B"},
                                       {s("weg/Film"), "22222222"}, {s("C/Film"), "0000000C"}}));
  ASSERT_EQ(nein.projekte.size(), 1u);
  EXPECT_EQ(nein.projekte[0].kennungen, nein.kennungen);

  Config ja = c;
  // Renewal replaces A's record with the serial of the drive there now; weg/Film, on no drive,
  // still keeps its old one.
  kennungen_erneuern(ja, true, lw, system_dateisystem());
  EXPECT_EQ(ja.kennungen, (Kennungen{{s("A/Film"), "0000000A"}, {s("B/Film"), "0000000B"},
                                     {s("weg/Film"), "22222222"}, {s("C/Film"), "0000000C"}}));
}

// The identities are taken only from drives: never from the system volume
// (where an unmounted drive's mount folder stays), and on renewal ("Use this
// drive") only from a drive the drive list offers.
TEST(KennungenErneuern, NeverTakesTheSystemVolumeOrAnUnlistedOne) {
  test::TempOrdner o;
  for (auto d : {"A/Film", "B/Film", "Netz/Film", "Film"}) fs::create_directories(o / d);
  test::FakeLaufwerke lw;
  // The temporary folder itself lies on the system volume (serial 0x5), so o/Film stands for a
  // mount folder left behind on it.
  lw.dazu({.wurzel = o.pfad(), .seriennummer = 0x5, .system = true});
  lw.dazu({.wurzel = o / "A", .seriennummer = 0xA, .fs_id = "uuid:a"});
  lw.dazu({.wurzel = o / "B", .seriennummer = 0xB, .fs_id = "uuid:b"});
  lw.dazu({.wurzel = o / "Netz", .seriennummer = 0xE, .gelistet = false, .fs_id = "uuid:e"});
  auto s = [&](const char* rel) { return (o / rel).string(); };

  Config c;
  c.production = "Harbour";
  c.dest_a = o / "A/Film";
  c.backups = {o / "Film", o / "Netz/Film"};
  c.kennungen = {{s("Film"), "0000000B"}};
  // A file-system record is the drive's id, a blank, then the drive's root path.
  c.dateisysteme = {{s("Film"), "uuid:b " + s("B")}};

  Config neu = c;
  kennungen_erneuern(neu, false, lw, system_dateisystem());
  // The system-volume folder keeps B's identity recorded for it rather than 00000005, and the
  // unlisted Netz still gets its serial and id when nothing is renewed.
  EXPECT_EQ(neu.kennungen, (Kennungen{{s("A/Film"), "0000000A"}, {s("Film"), "0000000B"}, {s("Netz/Film"), "0000000E"}}));
  EXPECT_EQ(neu.dateisysteme, (Kennungen{{s("A/Film"), "uuid:a " + s("A")}, {s("Film"), "uuid:b " + s("B")},
                                         {s("Netz/Film"), "uuid:e " + s("Netz")}}));
  ASSERT_EQ(neu.projekte.size(), 1u);
  EXPECT_EQ(neu.projekte[0].dateisysteme, neu.dateisysteme);

  Config ja = c;
  kennungen_erneuern(ja, true, lw, system_dateisystem());
  // On renewal the unlisted Netz gets neither identity nor id, and the system-volume folder still
  // keeps B's.
  EXPECT_EQ(ja.kennungen, (Kennungen{{s("A/Film"), "0000000A"}, {s("Film"), "0000000B"}}));
  EXPECT_EQ(ja.dateisysteme, (Kennungen{{s("A/Film"), "uuid:a " + s("A")}, {s("Film"), "uuid:b " + s("B")}}));
}

// A destination's drive label is recorded with its identity: read from the
// drive connected now where that drive is the recorded one, else the label
// recorded before stays; another drive at the place never gives its label
// unless it is taken on renewal.
TEST(KennungenErneuern, RecordsTheLabelOfTheChosenDrive) {
  test::TempOrdner o;
  for (auto d : {"A/Film", "B/Film", "Leer/Film", "Fremd/Film", "Alt/Film"}) fs::create_directories(o / d);
  test::FakeLaufwerke lw;
  lw.dazu({.wurzel = o / "A", .label = "SSD_A", .seriennummer = 0xA, .fs_id = "uuid:a"});
  lw.dazu({.wurzel = o / "B", .label = "SSD_B", .seriennummer = 0xB, .fs_id = "uuid:b"});
  lw.dazu({.wurzel = o / "Leer", .label = "   ", .seriennummer = 0xC, .fs_id = "uuid:c"});
  lw.dazu({.wurzel = o / "Fremd", .label = "RAID", .seriennummer = 0xD, .fs_id = "uuid:d"});
  lw.dazu({.wurzel = o / "Alt", .label = "SSD_NEU", .seriennummer = 0xF, .fs_id = "uuid:f"});
  auto s = [&](const char* rel) { return (o / rel).string(); };

  Config c;
  c.production = "Harbour";
  c.dest_a = o / "A/Film";                                   // new: label read
  c.backups = {o / "B/Film",                                 // recorded before labels were: label added
               o / "Leer/Film",                              // blank label: none
               o / "Fremd/Film",                             // another drive at the place: old label kept
               o / "weg/Film",                               // unplugged: old label kept
               o / "Alt/Film"};                              // the same drive, relabelled: the new label
  c.kennungen = {{s("B/Film"), "0000000B"}, {s("Fremd/Film"), "00000009"}, {s("weg/Film"), "00000007"},
                 {s("Alt/Film"), "0000000F"}};
  c.etiketten = {{s("Fremd/Film"), "SSD_C"}, {s("weg/Film"), "SSD_W"}, {s("Alt/Film"), "SSD_ALT"},
                 {s("Leer/Film"), "ALT"}};

  Config nein = c;
  // Alt counts as the recorded drive because its recorded 0000000F is that drive's serial 0xF;
  // Fremd's recorded 00000009 isn't the 0xD there, so SSD_C stays.
  kennungen_erneuern(nein, false, lw, system_dateisystem());
  EXPECT_EQ(nein.etiketten, (Kennungen{{s("A/Film"), "SSD_A"}, {s("B/Film"), "SSD_B"}, {s("Fremd/Film"), "SSD_C"},
                                       {s("weg/Film"), "SSD_W"}, {s("Alt/Film"), "SSD_NEU"}}));
  ASSERT_EQ(nein.projekte.size(), 1u);
  EXPECT_EQ(nein.projekte[0].etiketten, nein.etiketten);

  // "Use this drive": the drive there now is taken, with its label.
  Config ja = c;
  kennungen_erneuern(ja, true, lw, system_dateisystem());
  // Renewal takes Fremd's drive 0xD and with it the label RAID; weg/Film has no drive, so its
  // label stays.
  EXPECT_EQ(ja.etiketten.at(s("Fremd/Film")), "RAID");
  EXPECT_EQ(ja.etiketten.at(s("weg/Film")), "SSD_W");

  // A project switched to and back keeps its labels.
  produktion_setzen(nein, Projekt{.name = "Other", .dest_a = o / "A/Film"});
  EXPECT_TRUE(nein.etiketten.empty());
  produktion_setzen(nein, nein.projekte[0]);
  EXPECT_EQ(nein.etiketten.at(s("weg/Film")), "SSD_W");
}

// Builds a card-log entry from only the fields projekt_liste reads in these tests.
Entry eintrag(std::string production, std::string dest_a, std::string folder, std::string started,
              std::vector<std::string> backups = {}, std::string dest_b = {}) {
  Entry e;
  e.production = std::move(production);
  e.dest_a = std::move(dest_a);
  e.folder = std::move(folder);
  e.started = std::move(started);
  e.backups = std::move(backups);
  e.dest_b = std::move(dest_b);
  return e;
}

TEST(ProjektListe, DerivesProjectsFromTheCardLog) {
  std::vector<Projekt> gespeichert = {Projekt{.name = "Expo", .dest_a = "/media/X", .angelegt = "2025-05-05 05:05:05"}};
  std::vector<Entry> log = {
      eintrag("Harbour", "/media/OLD/Harbour/Ilvy/Ilvy_Card 01", "Ilvy/Ilvy_Card 01", "2026-01-01 10:00:00"),
      eintrag("Expo", "/media/X/Expo/A/A_Card 01", "A/A_Card 01", "2026-01-02 10:00:00"),
      eintrag("   ", "/media/X/x", "x", "2026-01-03 10:00:00"),
      eintrag("Harbour ", "/media/Y/Harbour /B_Card 01", "B_Card 01", "2026-01-04 10:00:00"),
      eintrag("Harbour", "/media/E/Harbour/Ilvy/Ilvy_Card 02", "Ilvy/Ilvy_Card 02", "2026-01-05 10:00:00",
              {"/media/R1/Harbour/Ilvy/Ilvy_Card 02", "Ilvy_Card 02"}),
  };
  auto liste = projekt_liste(gespeichert, log);
  // An entry with a blank production gives no project, and the saved Expo stays first and as
  // saved, although a log entry names it too.
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_EQ(liste[0], gespeichert[0]);
  // Harbour comes from its 2026-01-05 entry: its name and folder, three path parts in all, are cut
  // from the end of each path, so "/media/E/Harbour/Ilvy/Ilvy_Card 02" gives "/media/E", while the
  // backup "Ilvy_Card 02", too short to cut, gives an empty path.
  EXPECT_EQ(liste[1], (Projekt{.name = "Harbour", .dest_a = "/media/E", .backups = {"/media/R1", ""},
                               .angelegt = "2026-01-05 10:00:00"}));
  // Names aren't trimmed here: "Harbour " is its own project, its destination found the same way
  // with a one-part folder, and a derived project gets the default folder pattern.
  EXPECT_EQ(liste[2].name, "Harbour ");
  EXPECT_EQ(liste[2].dest_a, "/media/Y");
  EXPECT_EQ(liste[2].ordner, "{name}/{name}_Card {card}");
}

TEST(ProjektListe, OldEntriesUseDestBAndShortPathsBecomeEmpty) {
  // "/P/C" has fewer parts than "P" plus "a/b/c" to cut, so it becomes empty; with no backups,
  // dest_b serves as the one backup, and "/B/P/C" likewise becomes empty.
  auto liste = projekt_liste({}, {eintrag("P", "/P/C", "a/b/c", "t", {}, "/B/P/C")});
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0].dest_a, fs::path{});
  EXPECT_EQ(liste[0].backups, (std::vector<fs::path>{fs::path{}}));
  // A trailing separator isn't a part: cutting "C" and "P" from "/P/C/" leaves the root.
  auto wurzel = projekt_liste({}, {eintrag("P", "/P/C/", "C", "t")});
  EXPECT_EQ(wurzel[0].dest_a, "/");
}

TEST(KartenAktiv, OnlyCardsNotWaitingForAProject) {
  // Cards are set directly into an AppState over a data folder that doesn't exist; a card waiting
  // for a project doesn't make cards active, and the card set with the default state does.
  AppState app("/nonexistent", system_umgebung());
  EXPECT_FALSE(karten_aktiv(app));
  test::karte_setzen(app, "/media/A", KartenZustand::wartet_auf_projekt);
  EXPECT_FALSE(karten_aktiv(app));
  test::karte_setzen(app, "/media/B");
  EXPECT_TRUE(karten_aktiv(app));
}

}  // namespace
}  // namespace ovrel
