#include "sync/abgleich_zyklus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "asc_materialien.h"
#include "aufzeichnung.h"
#include "fehler_dateisystem.h"
#include "mount_fixture.h"
#include "sync/karten_bau.h"
#include "temp_ordner.h"
#include "test_uhr.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::seconds;

const auto jetzt = std::chrono::system_clock::time_point{seconds(1'800'000'000)};

struct Zyklus {
  test::Aufzeichnung ereignisse;
  std::vector<std::pair<std::string, std::string>> mitteilungen;
  std::vector<std::pair<std::string, std::uint64_t>> companion;
  test::TestUhr uhr{jetzt};
  Umgebung umgebung = test::mit_uhr(uhr);
  AbgleichAbbrechen abbrechen;
  std::shared_ptr<AbgleichGemeldet> gemeldet = std::make_shared<AbgleichGemeldet>();  // the thread's memory

  json laufen(const fs::path& quelle, const std::vector<fs::path>& sicherungen) {
    AbgleichMelder m{ereignisse};
    m.mitteilen = [this](std::string_view t, std::string_view b) { mitteilungen.emplace_back(t, b); };
    m.abgleich_melden = [this](std::string_view z, std::uint64_t n) { companion.emplace_back(z, n); };
    m.gemeldet = gemeldet;
    return abgleich_zyklus(quelle, sicherungen, m, umgebung, abbrechen);
  }
};

void alt(const fs::path& p) {
  fs::last_write_time(p, std::chrono::file_clock::from_sys(jetzt - seconds(600)));
}

TEST(AbgleichZyklus, TwoBackupsWithCopiesWaitingAndConflicts) {
  test::TempOrdner t;
  auto q = t / "main/P";
  alt(t.datei("main/P/A001/neu.mov", "12345"));
  alt(t.datei("main/P/A001/clip.mov", "lang"));
  fs::last_write_time(t.datei("main/P/A001/jung.mov", "x"),
                      std::chrono::file_clock::from_sys(jetzt - seconds(59)));
  t.datei("Backup 1/P/A001/clip.mov", "kurz!");
  t.datei("Backup 2/P/A001/clip.mov", "k");

  Zyklus z;
  json daten = z.laufen(q, {t / "Backup 1/P", t / "Backup 2/P"});
  json erwartet = {{"conflicts", {"Backup 1: A001/clip.mov", "Backup 2: A001/clip.mov"}},
                   {"copied", 2},
                   {"incomplete", json::array()},
                   {"state", "conflict"},
                   {"waiting", 1}};
  EXPECT_EQ(daten, erwartet);
  std::vector<std::pair<std::string, json>> ereignisse = {
      {"sync", {{"state", "running"}}},
      {"notice", {{"message", "Backup sync: 2 files · 10 B copied and verified"}}},
      {"sync", erwartet}};
  EXPECT_EQ(z.ereignisse.ereignisse, ereignisse);
  EXPECT_EQ(z.mitteilungen, (std::vector<std::pair<std::string, std::string>>{
                                {"Backup sync conflict", "2 files differ on a backup and were not overwritten"}}));
  EXPECT_EQ(z.companion, (std::vector<std::pair<std::string, std::uint64_t>>{{"running", 0}, {"conflict", 2}}));
  EXPECT_EQ(test::lesen(t / "Backup 2/P/A001/neu.mov"), "12345");

  // Nothing new: "ok" with zero counts and no notice.
  Zyklus leer;
  alt(q / "A001/jung.mov");
  fs::remove(q / "A001/clip.mov");
  leer.laufen(q, {t / "Backup 1/P", t / "Backup 2/P"});
  Zyklus ruhig;
  json ok = ruhig.laufen(q, {t / "Backup 1/P", t / "Backup 2/P"});
  EXPECT_EQ(ok, (json{{"conflicts", json::array()}, {"copied", 0}, {"incomplete", json::array()}, {"state", "ok"},
                      {"waiting", 0}}));
  EXPECT_EQ(ruhig.ereignisse.ereignisse.size(), 2u);
  EXPECT_TRUE(ruhig.mitteilungen.empty());
}

// A conflict is told when it appears and when it changes, not every cycle it lasts.
TEST(AbgleichZyklus, AConflictIsNotifiedOncePerChange) {
  test::TempOrdner t;
  auto q = t / "main/P";
  alt(t.datei("main/P/A001/clip.mov", "lang"));
  t.datei("Backup 1/P/A001/clip.mov", "kurz!");
  Zyklus z;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(z.laufen(q, {t / "Backup 1/P"})["state"], "conflict");
  ASSERT_EQ(z.mitteilungen.size(), 1u);
  alt(t.datei("main/P/A001/zwei.mov", "12"));
  t.datei("Backup 1/P/A001/zwei.mov", "123");
  z.laufen(q, {t / "Backup 1/P"});
  z.laufen(q, {t / "Backup 1/P"});
  ASSERT_EQ(z.mitteilungen.size(), 2u);
  EXPECT_EQ(z.mitteilungen[1].second, "2 files differ on a backup and were not overwritten");
  // Resolved, then back: told again.
  fs::remove(t / "Backup 1/P/A001/clip.mov");
  fs::remove(t / "Backup 1/P/A001/zwei.mov");
  EXPECT_EQ(z.laufen(q, {t / "Backup 1/P"})["state"], "ok");
  t.datei("Backup 1/P/A001/neu.mov", "x");
  alt(t.datei("main/P/A001/neu.mov", "xy"));
  z.laufen(q, {t / "Backup 1/P"});
  EXPECT_EQ(z.mitteilungen.size(), 3u);
  // Files held back for a later cycle: the phone reads the sync as still running.
  Zyklus wartend;
  t.datei("main/P/A001/jung.mov", "j");
  fs::last_write_time(t / "main/P/A001/jung.mov", std::chrono::file_clock::from_sys(jetzt - seconds(5)));
  wartend.laufen(q, {t / "B2/P"});
  EXPECT_EQ(wartend.companion.back(), (std::pair<std::string, std::uint64_t>{"waiting", 0}));
}

TEST(AbgleichZyklus, LabelOfADriveRoot) {
  EXPECT_EQ(sicherung_bezeichnung("/"), "");
  EXPECT_EQ(sicherung_bezeichnung("/P"), "");
  EXPECT_EQ(sicherung_bezeichnung("/media/Backup 1/P"), "Backup 1");
}

TEST(AbgleichZyklus, AFailureOnTheSecondBackupEndsTheCycle) {
  test::TempOrdner t;
  alt(t.datei("main/P/a", "x"));
  t.datei("zwei", "a file where the backup drive should be");
  Zyklus z;
  json daten = z.laufen(t / "main/P", {t / "eins/P", t / "zwei/P", t / "drei/P"});
  EXPECT_EQ(daten, (json{{"message", (t / "zwei/P/a").string() + ": Not a directory"}, {"state", "error"}}));
  EXPECT_TRUE(fs::exists(t / "eins/P/a"));
  EXPECT_FALSE(fs::exists(t / "drei"));
  EXPECT_EQ(z.ereignisse.ereignisse.size(), 2u);
  EXPECT_TRUE(z.mitteilungen.empty());
  // The phone is told the cycle failed: not "ok", and no file counted as a conflict.
  EXPECT_EQ(z.companion.back(), (std::pair<std::string, std::uint64_t>{"error", 0}));
}

TEST(AbgleichZyklus, ACardStartingEndsTheCycleQuietly) {
  test::TempOrdner t;
  alt(t.datei("main/P/a", "x"));
  alt(t.datei("main/P/b", "y"));
  Zyklus z;
  int gefragt = 0;
  z.abbrechen = [&] { return ++gefragt > 1; };
  json daten = z.laufen(t / "main/P", {t / "eins/P", t / "zwei/P"});
  // Not "ok": the file it stopped before is not on the backup.
  EXPECT_EQ(daten, (json{{"conflicts", json::array()},
                         {"copied", 1},
                         {"incomplete", {"b is not on eins yet \u2013 the backup sync goes on once no card is being copied"}},
                         {"state", "incomplete"},
                         {"waiting", 0}}));
  EXPECT_FALSE(fs::exists(t / "zwei"));
  EXPECT_EQ(z.ereignisse.ereignisse.size(), 2u);  // running, then the result: no notice
  EXPECT_TRUE(z.mitteilungen.empty());
  EXPECT_EQ(z.companion.back(), (std::pair<std::string, std::uint64_t>{"incomplete", 1}));
}

// A card that starts before the cycle's first copy into a card folder the
// backup lacks: whether the cycle had copied nothing yet or a whole card
// folder before, it is not "ok" for the page or the phone, and it names the
// card folder the backup lacks.
TEST(AbgleichZyklus, ACycleCutShortBeforeACardFolderTheBackupLacksIsNotOk) {
  struct Fall {
    const char* name;
    int kopien_vorher;  // copies the cycle makes before the card starts
    std::uint64_t kopiert;
  };
  for (const Fall& f : {Fall{"before any copy", 0, 0}, Fall{"after the first card folder", 3, 3}}) {
    SCOPED_TRACE(f.name);
    test::TempOrdner t;
    const fs::path q = t / "main/Film";
    test::karte_anlegen(q / "Ilvy/Ilvy_Card 01", {{"A001.mov", "a"}});
    test::karte_anlegen(q / "Ilvy/Ilvy_Card 02", {{"B001.mov", "b"}});
    const fs::path s = t / "Backup/Film";
    fs::create_directories(s);
    Zyklus z;
    z.uhr.zeit = [] { return std::chrono::system_clock::now() + std::chrono::hours(1); };
    int gefragt = 0;
    z.abbrechen = [&] { return gefragt++ >= f.kopien_vorher; };
    json daten = z.laufen(q, {s});
    const std::string karte = f.kopien_vorher ? "Ilvy_Card 02" : "Ilvy_Card 01";
    EXPECT_EQ(daten, (json{{"conflicts", json::array()},
                           {"copied", f.kopiert},
                           {"incomplete", {karte + " is not on Backup yet \u2013 the backup sync goes on once no card "
                                                   "is being copied"}},
                           {"state", "incomplete"},
                           {"waiting", 0}}));
    EXPECT_FALSE(fs::exists(s / "Ilvy" / karte));
    EXPECT_EQ(z.ereignisse.ereignisse.back(), (std::pair<std::string, json>{"sync", daten}));
    EXPECT_EQ(z.companion.back(), (std::pair<std::string, std::uint64_t>{"incomplete", 1}));
    EXPECT_TRUE(z.mitteilungen.empty());

    // The next cycle that runs to its end copies it and is in sync.
    z.abbrechen = {};
    EXPECT_EQ(z.laufen(q, {s})["state"], "ok");
    EXPECT_EQ(z.companion.back(), (std::pair<std::string, std::uint64_t>{"ok", 0}));
  }
}

// A backup drive too small for the next card folder: the sync copies what
// fits, nothing of that card folder, and names it in the footer's payload and
// a notification; a card folder a starting card cut off is named unfinished.
TEST(AbgleichZyklus, ACardFolderTooBigForTheBackupDriveIsNamedAndNotBegun) {
  test::TempOrdner t;
  test::TestMount backup{test::Abbild{.typ = "ext4", .label = "BACKUP", .megabytes = 8}};
  ASSERT_TRUE(backup.ok()) << backup.fehler();
  const fs::path q = t / "main/Film";
  test::karte_anlegen(q / "Ilvy/Ilvy_Card 01", {{"A001.mov", std::string(200'000, 'a')}, {"A002.mov", "b"}});
  test::karte_anlegen(q / "Ilvy/Ilvy_Card 02", {{"B001.mov", std::string(6'000'000, 'c')},
                                               {"B002.mov", std::string(6'000'000, 'd')}});
  test::karte_anlegen(q / "Ilvy/Ilvy_Card 03", {{"C001.mov", "c"}});
  const fs::path s = backup.ziel() / "Film";

  Zyklus z;
  z.uhr.zeit = [] { return std::chrono::system_clock::now() + std::chrono::hours(1); };
  json daten = z.laufen(q, {s});
  ASSERT_EQ(daten["state"], "incomplete") << daten;
  ASSERT_EQ(daten["incomplete"].size(), 1u) << daten;
  const std::string text = daten["incomplete"][0];
  EXPECT_TRUE(text.starts_with("Ilvy_Card 02 doesn't fit on BACKUP \u2013 12.0 MB needed, ")) << text;
  EXPECT_TRUE(text.ends_with(" free")) << text;
  EXPECT_EQ(z.mitteilungen, (std::vector<std::pair<std::string, std::string>>{{"Backup incomplete", text}}));
  EXPECT_EQ(z.companion.back(), (std::pair<std::string, std::uint64_t>{"incomplete", 1}));
  // The next cycle finds the same: the footer says it again, the user is not told again.
  EXPECT_EQ(z.laufen(q, {s})["state"], "incomplete");
  EXPECT_EQ(z.mitteilungen.size(), 1u);
  EXPECT_FALSE(fs::exists(s / "Ilvy/Ilvy_Card 02"));
  for (const char* karte : {"Ilvy/Ilvy_Card 01", "Ilvy/Ilvy_Card 03"}) {
    auto pruefung = test::referenz("verify " + test::shell_wort((s / karte).string()));
    EXPECT_EQ(pruefung.status, 0) << karte << ": " << pruefung.text;
  }

  // A card that starts mid-way through a card folder leaves it unfinished,
  // without its records, and the footer says so.
  fs::remove_all(s);
  Zyklus halb;
  halb.uhr.zeit = z.uhr.zeit;
  int gefragt = 0;
  halb.abbrechen = [&] { return ++gefragt == 2; };
  daten = halb.laufen(q, {s});
  EXPECT_EQ(daten["state"], "incomplete") << daten;
  EXPECT_EQ(daten["incomplete"],
            json::array({"Ilvy_Card 01 on BACKUP is unfinished \u2013 the backup sync goes on once no card is being copied"}));
  EXPECT_TRUE(fs::exists(s / "Ilvy/Ilvy_Card 01/A001.mov"));
  EXPECT_FALSE(fs::exists(s / "Ilvy/Ilvy_Card 01/ascmhl"));
  EXPECT_TRUE(halb.mitteilungen.empty());
}

// A backup on exFAT (through exfat-fuse) and names on the main drive that it
// makes one (a case pair of equal size, a circled letter in its two cases) or
// can't store (a byte that isn't UTF-8): conflicts the cycle names, on every
// cycle, never "ok"; the first of each pair is copied, and nothing on the
// backup is overwritten.
TEST(AbgleichZyklus, NamesAnExfatBackupMakesOneOrCantStoreAreConflicts) {
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse: FUSE is not available here";
  if (test::ausfuehren("command -v mount.exfat-fuse").status != 0) GTEST_SKIP() << "exfat-fuse is not installed";
  test::TempOrdner t;
  test::TestMount backup{test::Abbild{.typ = "exfat", .label = "BACKUP", .megabytes = 16}};
  ASSERT_TRUE(backup.ok()) << backup.fehler();
  const std::pair<std::string, std::string> dateien[] = {
      {"Extras/A.MOV", "upper"}, {"Extras/a.MOV", "lower"}, {"Extras/\u24B6.MOV", "UPPER"},
      {"Extras/\u24D0.MOV", "LOWER"}, {"Extras/caf\xE9.MP4", "cafe"}, {"Extras/B.MOV", "b"},
      {"Tag/X.MOV", "x"}, {"TAG/Y.MOV", "y"},
  };
  for (const auto& [name, inhalt] : dateien) alt(t.datei("main/Film/" + name, inhalt));
  const fs::path q = t / "main/Film", s = backup.ziel() / "Film";
  const std::string vorn = sicherung_bezeichnung(s) + ": ";
  const std::string blind = " on BACKUP, which ignores the case of names";

  Zyklus z;
  for (int zyklus = 1; zyklus <= 2; ++zyklus) {
    SCOPED_TRACE(zyklus);
    json daten = z.laufen(q, {s});
    EXPECT_EQ(daten["state"], "conflict") << daten;
    EXPECT_EQ(daten["copied"], zyklus == 1 ? 4 : 0) << daten;
    EXPECT_EQ(daten["conflicts"], json::array()) << "no file differs: the names are conflicts of their own";
    EXPECT_EQ(daten["names"],
              json::array({vorn + "Extras/a.MOV \u2013 one name with Extras/A.MOV" + blind,
                           vorn + "Extras/caf\uFFFD.MP4 \u2013 BACKUP can't store the name, which holds bytes that "
                                  "aren't UTF-8 text",
                           vorn + "Extras/\u24D0.MOV \u2013 one name with Extras/\u24B6.MOV" + blind,
                           vorn + "Tag/X.MOV \u2013 one name with TAG" + blind}))
        << daten;
    EXPECT_EQ(z.companion.back(), (std::pair<std::string, std::uint64_t>{"conflict", 4}));
    EXPECT_EQ(z.mitteilungen, (std::vector<std::pair<std::string, std::string>>{
                                  {"Backup sync conflict",
                                   "4 files were not copied to a backup that can't store their names as they are"}}))
        << "told once, and not as files that differ";
    EXPECT_EQ(test::lesen(s / "Extras/A.MOV"), "upper");
    EXPECT_EQ(test::lesen(s / "Extras/\u24B6.MOV"), "UPPER");
    EXPECT_EQ(test::lesen(s / "Extras/B.MOV"), "b");
    EXPECT_EQ(test::lesen(s / "TAG/Y.MOV"), "y");
    std::set<std::string> namen;
    for (const auto& e : fs::directory_iterator(s / "Extras")) namen.insert(e.path().filename());
    EXPECT_EQ(namen, (std::set<std::string>{"A.MOV", "B.MOV", "\u24B6.MOV"}));
    std::set<std::string> oben;
    for (const auto& e : fs::directory_iterator(s)) oben.insert(e.path().filename());
    EXPECT_EQ(oben, (std::set<std::string>{"Extras", "TAG"}));
  }
}

}  // namespace
}  // namespace ovrel
