#include "sync/abgleich_zyklus.h"

#include <gtest/gtest.h>

#include "aufzeichnung.h"
#include "fehler_dateisystem.h"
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

  json laufen(const fs::path& quelle, const std::vector<fs::path>& sicherungen) {
    AbgleichMelder m{ereignisse};
    m.mitteilen = [this](std::string_view t, std::string_view b) { mitteilungen.emplace_back(t, b); };
    m.abgleich_melden = [this](std::string_view z, std::uint64_t n) { companion.emplace_back(z, n); };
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
  EXPECT_EQ(ok, (json{{"conflicts", json::array()}, {"copied", 0}, {"state", "ok"}, {"waiting", 0}}));
  EXPECT_EQ(ruhig.ereignisse.ereignisse.size(), 2u);
  EXPECT_TRUE(ruhig.mitteilungen.empty());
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
  EXPECT_EQ(daten, (json{{"conflicts", json::array()}, {"copied", 1}, {"state", "ok"}, {"waiting", 0}}));
  EXPECT_FALSE(fs::exists(t / "zwei"));
  EXPECT_EQ(z.ereignisse.ereignisse.size(), 2u);  // running, then the result: no notice
}

}  // namespace
}  // namespace ovrel
