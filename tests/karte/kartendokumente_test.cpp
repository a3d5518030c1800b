/*
 * Tests the helpers that turn the offload log and card manifests into documents. They pick out the
 * earlier runs of a production that hold saved files, and apart from them the runs copied but not
 * verified on their medium. They also cover the checksum kinds that existing ASC MHL manifests
 * use, card folders relative to a source, and record lists with ascmhl folders dropped. Log
 * entries come from a local helper with fixed main and backup roots, and manifests come from a
 * lambda reader, so only paths are compared.
 */
#include "karte/kartendokumente.h"

#include <gtest/gtest.h>

#include <map>

#include "log/log_datei.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using test::TempOrdner;
namespace fs = std::filesystem;

// Builds a log entry whose main destination is /A/P/<folder> and whose only backup is
// /B/P/<folder>, so the expected candidate paths can be read off the folder.
Entry lauf(std::string production, Kartenstatus status, std::string folder) {
  Entry e;
  e.production = std::move(production);
  e.status = std::move(status);
  e.folder = std::move(folder);
  e.dest_a = "/A/P/" + e.folder;
  e.backups = {"/B/P/" + e.folder};
  return e;
}

TEST(FruehereEintraege, VerifiedRunsOfTheProductionInLogOrder) {
  std::vector<Entry> log{
      lauf("P", Kartenstatus::verifiziert(), "Ilvy/Ilvy_Card 01"),
      lauf("P", Kartenstatus::fehler("x"), "Ilvy/Ilvy_Card 02"),
      lauf("Other", Kartenstatus::verifiziert(), "Ilvy/Ilvy_Card 01"),
      lauf("P", Kartenstatus::laeuft(), "Ilvy/Ilvy_Card 03"),
      lauf("P", Kartenstatus::verifiziert(), "Footage 2"),
  };
  // The last run has no backups but a dest_b; the expectation below shows dest_b is taken as a
  // candidate after dest_a.
  log.back().backups.clear();
  log.back().dest_b = "/C/P/Footage 2";
  // Of the five entries only the first and the fifth are verified runs of P. The failed run, the
  // running one and the other production's run drop out, and each name is the last component of
  // the folder.
  auto fruehere = fruehere_eintraege(log, "P");
  ASSERT_EQ(fruehere.size(), 2u);
  EXPECT_EQ(fruehere[0].name, "Ilvy_Card 01");
  EXPECT_EQ(fruehere[0].kandidaten, (std::vector<fs::path>{"/A/P/Ilvy/Ilvy_Card 01", "/B/P/Ilvy/Ilvy_Card 01"}));
  EXPECT_EQ(fruehere[1].name, "Footage 2");
  EXPECT_EQ(fruehere[1].kandidaten, (std::vector<fs::path>{"/A/P/Footage 2", "/C/P/Footage 2"}));
  // The production is matched exactly: " P" with a leading space matches no entry.
  EXPECT_TRUE(fruehere_eintraege(log, " P").empty());
}

// Only a run that saved its card holds saved files: one whose copy a drive
// check found changed holds none, one copied but not verified on its medium
// is listed apart.
TEST(FruehereEintraege, OnlyRunsVerifiedOnTheirMediumHoldSavedFiles) {
  Entry geaendert = lauf("P", Kartenstatus::verifiziert(), "Ilvy/Ilvy_Card 02");
  // A finding on the backup folder with geaendert = 1 stands for a drive check that found a
  // changed file. This run appears in neither list.
  geaendert.befunde.push_back(Befund{.ordner = geaendert.backups[0], .geprueft = "2026-03-01 10:00:00", .geaendert = 1});
  Entry amber = lauf("P", Kartenstatus::verifiziert(), "Ilvy/Ilvy_Card 03");
  // A warning that starts with nicht_auf_medium_anfang moves the run into the unverified list.
  amber.warnung = std::string(nicht_auf_medium_anfang) + " on BACKUP";
  Entry ohne_mhl = lauf("P", Kartenstatus::verifiziert(), "Ilvy/Ilvy_Card 04");
  // A warning about a missing MHL certificate does not start with that prefix, so this run still
  // counts as saved.
  ohne_mhl.warnung = "verified \u2013 ASC MHL / certificate missing \u2013 /B/P/Ilvy/Ilvy_Card 04: disk full";
  const std::vector<Entry> log{lauf("P", Kartenstatus::verifiziert(), "Ilvy/Ilvy_Card 01"), geaendert, amber,
                               ohne_mhl, lauf("P", Kartenstatus::fehler("x"), "Ilvy/Ilvy_Card 05")};
  auto namen = [](const std::vector<FruehererEintrag>& l) {
    std::vector<std::string> aus;
    for (const auto& f : l) aus.push_back(f.name);
    return aus;
  };
  EXPECT_EQ(namen(fruehere_eintraege(log, "P")), (std::vector<std::string>{"Ilvy_Card 01", "Ilvy_Card 04"}));
  const auto ungeprueft = ungepruefte_eintraege(log, "P");
  EXPECT_EQ(namen(ungeprueft), (std::vector<std::string>{"Ilvy_Card 03"}));
  // Unverified entries carry the same candidates as saved ones, main destination first.
  EXPECT_EQ(ungeprueft[0].kandidaten,
            (std::vector<fs::path>{"/A/P/Ilvy/Ilvy_Card 03", "/B/P/Ilvy/Ilvy_Card 03"}));
}

TEST(VerfahrenOrdnen, SortedWithoutRepeats) {
  using enum Pruefsumme;
  // Repeats are dropped and the rest ordered, so C4 comes after Md5 and Sha1 whatever order they
  // are given in.
  EXPECT_EQ(verfahren_ordnen({C4, Md5, Sha1, Md5, C4}), (std::vector<Pruefsumme>{Md5, Sha1, C4}));
  EXPECT_TRUE(verfahren_ordnen({}).empty());
}

MhlEintrag eintrag(std::string pfad, std::vector<std::pair<std::string, std::string>> hashes) {
  return {.path = std::move(pfad), .hashes = std::move(hashes)};
}

TEST(MhlVerfahren, FirstUsableHashOfEntriesWithoutXxh3) {
  std::map<fs::path, std::vector<MhlEintrag>> manifeste{
      {"/src", {eintrag("a.mov", {{"md5", "aa"}, {"xxh3", "00"}}), eintrag("b.mov", {{"sha256", "ff"}}),
                eintrag("c.mov", {{"sha256", "ff"}, {"md5", "aa"}})}},
      {"/src/A002", {eintrag("d.mov", {{"c4", "c4x"}, {"sha1", "bb"}}), eintrag("e.mov", {{"xxh64", "cc"}})}},
  };
  std::vector<fs::path> gelesen;
  // Records each folder asked for and answers with an error for a folder that has no manifest, as
  // a card without ASC MHL would.
  MhlLeser leser = [&](const fs::path& ordner) -> std::expected<std::vector<MhlEintrag>, std::string> {
    gelesen.push_back(ordner);
    auto it = manifeste.find(ordner);
    if (it == manifeste.end()) return std::unexpected("no ASC MHL file");
    return it->second;
  };
  // Only entries without an xxh3 hash contribute, and a missing manifest (A003) adds nothing and
  // fails nothing. So a.mov gives nothing and b.mov's sha256 gives nothing, while c.mov yields md5
  // after its sha256, d.mov c4 and e.mov xxh64.
  auto v = mhl_verfahren("/src", {"", "A002", "A003"}, leser);
  EXPECT_EQ(v, (std::vector<Pruefsumme>{Pruefsumme::Md5, Pruefsumme::C4, Pruefsumme::Xxh64}));
  // Each relative folder is read once, joined to the source; "" stands for the source itself.
  EXPECT_EQ(gelesen, (std::vector<fs::path>{"/src", "/src/A002", "/src/A003"}));

  manifeste = {{"/src", {eintrag("a.mov", {{"md5", "aa"}, {"xxh3", "00"}})}}};
  // A manifest whose only entry has xxh3 yields no kind at all.
  EXPECT_TRUE(mhl_verfahren("/src", {""}, leser).empty());
}

TEST(KartenordnerRelativ, BelowTheSourceOnly) {
  // The trailing slash is dropped and /card/other lies outside. "/card/src/../srcx" resolves to a
  // sibling of the source, so it is left out too.
  auto r = kartenordner_relativ("/card/src", {"/card/src", "/card/src/A002", "/card/src/x/A003/", "/card/other",
                                              "/card/src/../srcx"});
  EXPECT_EQ(r, (std::vector<fs::path>{"", "A002", "x/A003"}));
}

TEST(MhlPfade, SetOfPaths) {
  std::vector<MhlEintrag> e(3);
  e[0].path = "A/b.mov";
  e[1].path = "c.wav";
  e[2].path = "A/b.mov";
  // The two A/b.mov entries collapse into one path.
  EXPECT_EQ(mhl_pfade(e), (std::set<std::string>{"A/b.mov", "c.wav"}));
}

TEST(OhneAscmhl, DropsEveryAscmhlFolder) {
  std::vector<Dateieintrag> records;
  // Only a path component named exactly ascmhl drops a record, at any depth; ascmhl_notes.txt and
  // ascmhlfoo stay.
  for (const char* p : {"A001/clip.mov", "A001/ascmhl/0001_x.mhl", "ascmhl/ascmhl_chain.xml", "A001/ascmhl_notes.txt",
                        "x/ascmhlfoo/y", "a/b/ascmhl/c"}) {
    records.push_back({.pfad = p});
  }
  std::vector<std::string> bleiben;
  for (const auto& r : ohne_ascmhl(records)) bleiben.push_back(r.pfad);
  EXPECT_EQ(bleiben, (std::vector<std::string>{"A001/clip.mov", "A001/ascmhl_notes.txt", "x/ascmhlfoo/y"}));
}

}  // namespace
}  // namespace ovrel
