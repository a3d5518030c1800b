/*
 * Tests the card walk, path formatting, the head-and-tail fingerprint and the matching of a card
 * against saved runs. `dateien_sammeln` and `dateiliste_lesen` turn a card folder into a sorted
 * file list, with `dateiliste_lesen` adding each file's status and a completeness flag.
 * `fingerabdruck` hashes only a file's edges with the same `Xxh3Strom` used below.
 * `neue_dateien_finden` uses the walk and the fingerprints to decide which saved run folders still
 * hold the card's files.
 */
#include "offload/dateilauf.h"
#include "offload/kartenlauf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "offload/fingerabdruck.h"
#include "offload/hasher.h"
#include "fehler_dateisystem.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// Turns walked paths into `/`-joined names relative to `ordner`, so expectations read as
// card-relative strings.
std::vector<std::string> relativ(const std::vector<fs::path>& dateien, const fs::path& ordner) {
  std::vector<std::string> aus;
  for (auto& d : dateien) aus.push_back(mhl_pfad(d.lexically_relative(ordner)));
  return aus;
}

TEST(Kartenlauf, LeavesOutHiddenSystemAndTopLevelAscmhlEntries) {
  test::TempOrdner tmp;
  for (auto* name : {"card/.DS_Store", "card/.Trashes/x", "card/DCIM/.hidden/y", "card/$RECYCLE.BIN/z",
                     "card/System Volume Information/w", "card/ascmhl/0001.mhl", "card/ASCMHL/keep",
                     "card/sub/ascmhl/keep", "card/DCIM/clip.MOV"})
    tmp.datei(name, "x");
  // A FIFO is not a regular file, so it must not appear in the expected list.
  ASSERT_EQ(::mkfifo((tmp / "card/fifo").c_str(), 0644), 0);
  // If symlinks were followed, `linked/clip.MOV` would show up as a second copy of the clip; the
  // expected list has no such entry.
  fs::create_symlink(tmp / "card/DCIM", tmp / "card/linked");
  EXPECT_EQ(relativ(dateien_sammeln(system_dateisystem(), tmp / "card"), tmp / "card"),
            (std::vector<std::string>{"ASCMHL/keep", "DCIM/clip.MOV", "sub/ascmhl/keep"}));
  // Walking a hidden folder directly still yields nothing.
  EXPECT_EQ(dateien_sammeln(system_dateisystem(), tmp / "card/DCIM/.hidden").size(), 0u);
  // With a trailing slash the walk still works and still drops `.hidden/y`.
  EXPECT_EQ(dateien_sammeln(system_dateisystem(), tmp / "card/DCIM/").size(), 1u);
  // A missing root gives an empty list here, not an error.
  EXPECT_EQ(dateien_sammeln(system_dateisystem(), tmp / "none").size(), 0u);
}

// The card flow's one walk: the files `dateien_sammeln` lists, each with its
// size, and whether anything was missed, a folder passed over included.
TEST(Kartenlauf, TheSharedListIsTheWalksWithEachFilesStatusAndSaysWhatItMissed) {
  test::TempOrdner tmp;
  tmp.datei("card/DCIM/A.MOV", "clip");
  tmp.datei("card/DCIM/100/B.MOV", "longer clip");
  tmp.datei("card/.hidden/C.MOV", "x");
  struct Fall {
    const char* name;
    fs::path ordner;
    std::optional<std::errc> auflisten;  // of card/DCIM/100
    // Left empty where only agreement with `dateien_sammeln` is checked.
    std::optional<std::vector<std::string>> dateien;  // none: where the walk's order ends it
    std::vector<std::uint64_t> groessen;
    bool vollstaendig;
  };
  // Order follows byte-wise component sorting: `100` (0x31) sorts before `A.MOV` (0x41). Sizes are
  // 11 for "longer clip" and 4 for "clip". A denied subfolder drops B.MOV but clears
  // `vollstaendig`. A missing card yields an empty list that is also not complete.
  const std::vector<Fall> faelle = {
      {"the whole card", tmp / "card", {}, std::vector<std::string>{"DCIM/100/B.MOV", "DCIM/A.MOV"}, {11, 4}, true},
      {"a folder passed over", tmp / "card", std::errc::permission_denied, std::vector<std::string>{"DCIM/A.MOV"}, {4},
       false},
      {"a folder that fails", tmp / "card", std::errc::io_error, std::nullopt, {}, false},
      {"no card", tmp / "none", {}, std::vector<std::string>{}, {}, false},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    test::FehlerDateisystem dfs;
    if (fall.auflisten) dfs.auflisten_scheitert(tmp / "card/DCIM/100", *fall.auflisten);
    const Dateiliste liste = dateiliste_lesen(dfs, fall.ordner);
    // The shared list must match a plain walk on the same filesystem, even when listing fails.
    EXPECT_EQ(liste.dateien, dateien_sammeln(dfs, fall.ordner));
    // `status` runs parallel to `dateien`, one entry per file.
    EXPECT_EQ(liste.status.size(), liste.dateien.size());
    EXPECT_EQ(liste.vollstaendig, fall.vollstaendig);
    if (!fall.dateien) continue;
    EXPECT_EQ(relativ(liste.dateien, fall.ordner), *fall.dateien);
    std::vector<std::uint64_t> groessen;
    // A file without a status counts as size 0.
    for (const auto& st : liste.status) groessen.push_back(st ? st->groesse : 0);
    EXPECT_EQ(groessen, fall.groessen);
  }
}

TEST(Kartenlauf, SortsComponentWiseByBytes) {
  test::TempOrdner tmp;
  for (auto* name : {"c/a.MOV", "c/B.MOV", "c/a/b.MOV", "c/a-b"}) tmp.datei(name, "x");
  // Comparison goes one component at a time: `a/b.MOV` precedes `a-b` because `a` is shorter than
  // `a-b`, although a whole-string compare would put `-` (0x2D) before `/` (0x2F). `a-b` precedes
  // `a.MOV` because `-` is below `.`.
  EXPECT_EQ(relativ(dateien_sammeln(system_dateisystem(), tmp / "c"), tmp / "c"),
            (std::vector<std::string>{"B.MOV", "a/b.MOV", "a-b", "a.MOV"}));
  // Names with bytes below and above "/", prefixes of one another, at
  // several depths, walked from a folder given with a trailing "/" too.
  for (auto* name : {"d/a b/x", "d/a/b", "d/a.b/c", "d/a-/y", "d/ab", "d/a0", "d/\xc3\xa4/z", "d/a/b c",
                     "d/a/bc/d", "d/A", "d/a!"})
    tmp.datei(name, "x");
  for (const fs::path& ordner : {tmp / "d", fs::path((tmp / "d").string() + "/")}) {
    auto erwartet = dateien_sammeln(system_dateisystem(), ordner);
    // Re-sorting with `pfad_kleiner` must not change the order, so the walk already returns that
    // order.
    std::sort(erwartet.begin(), erwartet.end(), pfad_kleiner);
    EXPECT_EQ(dateien_sammeln(system_dateisystem(), ordner), erwartet) << ordner;
    // `A` (0x41) has the lowest first byte of all the names.
    EXPECT_EQ(relativ(erwartet, tmp / "d").front(), "A");
  }
}

TEST(Kartenlauf, WalkFailureIsReported) {
  test::TempOrdner tmp;
  // Unlike `dateien_sammeln`, the step-wise walk reports a missing root as a `Lauffehler` carrying
  // that path.
  DateiLauf lauf(system_dateisystem(), tmp / "missing");
  auto schritt = lauf.dateien_laufen();
  ASSERT_TRUE(std::holds_alternative<Lauffehler>(schritt));
  EXPECT_EQ(std::get<Lauffehler>(schritt).pfad, tmp / "missing");
}

TEST(Kartenlauf, MhlPfadJoinsWithSlashAndReplacesBadBytes) {
  EXPECT_EQ(mhl_pfad("DCIM/100/A.MOV"), "DCIM/100/A.MOV");
  // A stray invalid byte becomes the three-byte replacement character U+FFFD. A valid two-byte
  // sequence passes through unchanged.
  EXPECT_EQ(mhl_pfad(std::string("a\xff" "b/\xc3\xa4")), "a\xEF\xBF\xBD" "b/\xc3\xa4");
  // A truncated multi-byte sequence becomes one replacement character.
  EXPECT_EQ(mhl_pfad(std::string("\xe2\x82")), "\xEF\xBF\xBD");
}

// Reference hash built with the same streaming hasher the fingerprint is compared against.
std::uint64_t xxh3_von(std::string_view s) {
  Xxh3Strom h;
  h.fuettern(std::as_bytes(std::span(s)));
  return h.wert();
}

TEST(Fingerabdruck, ReadsHeadAndTailOnly) {
  test::TempOrdner tmp;
  std::string daten(20000, '\0');
  // Multiplying by 31 varies the bytes, so a wrongly placed slice changes the hash.
  for (std::size_t i = 0; i < daten.size(); ++i) daten[i] = static_cast<char>(i * 31);
  struct Fall { std::size_t groesse; std::string erwartet; };
  // Files up to 8192 bytes are hashed whole. Larger ones hash the first 4096 bytes plus the last
  // 4096. At 8193 bytes the tail starts at 4097, so byte 4096 is never read.
  for (auto [groesse, erwartet] :
       {Fall{0, ""}, Fall{100, daten.substr(0, 100)}, Fall{8192, daten.substr(0, 4096)},
        Fall{8193, daten.substr(0, 4096) + daten.substr(4097, 4096)},
        Fall{20000, daten.substr(0, 4096) + daten.substr(20000 - 4096)}}) {
    auto p = tmp.datei("f" + std::to_string(groesse), daten.substr(0, groesse));
    EXPECT_EQ(fingerabdruck(p, system_dateisystem()), xxh3_von(erwartet)) << groesse;
  }
  // A missing file hashes like an empty one.
  EXPECT_EQ(fingerabdruck(tmp / "missing", system_dateisystem()), xxh3_von(""));
}

// The card holds two clips that saved runs copy and `NEW.MOV`, which no run holds. `lauf` adds a
// run folder with those two clips plus an `ascmhl` folder, a certificate and checksum lists named
// after the run.
struct Abgleich : ::testing::Test {
  test::TempOrdner tmp;
  fs::path karte = tmp / "card";
  void SetUp() override {
    tmp.datei("card/DCIM/A001.MOV", std::string(10000, 'a'));
    tmp.datei("card/DCIM/A002.MOV", "two");
    tmp.datei("card/NEW.MOV", "new");
  }
  fs::path lauf(const std::string& name) {
    auto ordner = tmp / ("main/" + name);
    tmp.datei("main/" + name + "/DCIM/A001.MOV", std::string(10000, 'a'));
    tmp.datei("main/" + name + "/DCIM/A002.MOV", "two");
    tmp.datei("main/" + name + "/ascmhl/0001_x.mhl", "mhl");
    tmp.datei("main/" + name + "/" + name + " certificate.html", "<html>");
    tmp.datei("main/" + name + "/" + name + ".md5", "sums");
    tmp.datei("main/" + name + "/" + name + ".xxh128", "sums");
    return ordner;
  }
};

TEST_F(Abgleich, SavedRunIsFoundDespiteItsCertificateAndLists) {
  auto a = lauf("Ann_Card 01");
  auto b = lauf("Ann_Card 02");
  // The first candidate folder for the first run does not exist; the search moves on to the next
  // one.
  auto ergebnis = neue_dateien_finden(karte, {{"Ann_Card 01", {tmp / "gone", a}}, {"Ann_Card 02", {b}}}, system_dateisystem());
  EXPECT_EQ(ergebnis.namen, (std::vector<std::string>{"Ann_Card 01", "Ann_Card 02"}));
  // `gespeichert` holds the card-relative paths the matched runs cover, so `NEW.MOV` stays out.
  EXPECT_EQ(ergebnis.gespeichert, (Pfadmenge{"DCIM/A001.MOV", "DCIM/A002.MOV"}));
}

TEST_F(Abgleich, RunIsRejectedOnAnyDifference) {
  struct Fall {
    const char* name;
    std::function<void(const fs::path&)> aendern;
  };
  for (auto& fall : std::vector<Fall>{
           {"extra file", [&](const fs::path& o) { tmp.datei((o / "EXTRA").lexically_relative(tmp.pfad()).string(), "x"); }},
           {"other size", [&](const fs::path& o) { fs::resize_file(o / "DCIM/A002.MOV", 2); }},
           {"other head", [&](const fs::path& o) { tmp.datei((o / "DCIM/A002.MOV").lexically_relative(tmp.pfad()).string(), "TWO"); }},
           {"certificate of another folder", [&](const fs::path& o) { tmp.datei((o / "Bob certificate.html").lexically_relative(tmp.pfad()).string(), "x"); }},
           {"list in a subfolder", [&](const fs::path& o) { tmp.datei((o / "DCIM/Ann_Card 03.md5").lexically_relative(tmp.pfad()).string(), "x"); }},
       }) {
    SCOPED_TRACE(fall.name);
    auto o = lauf("Ann_Card 03");
    fall.aendern(o);
    auto ergebnis = neue_dateien_finden(karte, {{"Ann_Card 03", {o}}}, system_dateisystem());
    EXPECT_TRUE(ergebnis.namen.empty());
    EXPECT_TRUE(ergebnis.gespeichert.empty());
    // Cleared so the next case rebuilds the same run name from scratch.
    fs::remove_all(o);
  }
}

TEST_F(Abgleich, RunWhoseClipIsNotOnTheCardIsNotWalked) {
  auto o = lauf("Ann_Card 05");
  auto namen = [&](const std::string& eine_datei) {
    // The third entry names one clip from the run's log, which must exist on the card before the
    // run is compared.
    return neue_dateien_finden(karte, {{"Ann_Card 05", {o}, eine_datei}}, system_dateisystem()).namen.size();
  };
  EXPECT_EQ(namen("DCIM/A002.MOV"), 1u);
  EXPECT_EQ(namen("DCIM"), 1u) << "an image sequence's clip is its folder";
  EXPECT_EQ(namen(""), 1u) << "a run without clips is walked";
  // The folder would match, but the run's log names a clip this card lacks.
  EXPECT_EQ(namen("DCIM/B001.MOV"), 0u);
  EXPECT_EQ(namen("OTHER"), 0u);
}

TEST_F(Abgleich, DifferenceBetweenHeadAndTailIsNotSeen) {
  auto o = lauf("Ann_Card 04");
  std::string mitte(10000, 'a');
  mitte[5000] = 'b';
  tmp.datei("main/Ann_Card 04/DCIM/A001.MOV", mitte);
  // Byte 5000 lies outside the head (0–4095) and tail (5904–9999) of a 10000-byte file, so the run
  // still matches.
  EXPECT_EQ(neue_dateien_finden(karte, {{"Ann_Card 04", {o}}}, system_dateisystem()).namen.size(), 1u);
  EXPECT_TRUE(neue_dateien_finden(karte, {}, system_dateisystem()).namen.empty());
  // A run whose only folder is missing matches nothing.
  EXPECT_TRUE(neue_dateien_finden(karte, {{"x", {tmp / "none"}}}, system_dateisystem()).namen.empty());
}

}  // namespace
}  // namespace ovrel
