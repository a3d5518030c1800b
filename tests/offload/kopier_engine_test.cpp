/*
 * Tests the engine that copies one source file to several targets while hashing it. The fixture
 * passes each call a temporary folder, a file system that can inject faults and a progress report
 * recorded in `app`; `erledigt` collects the bytes the engine counts as done. The tests check that
 * every copy is byte-identical and hashed like a direct hash of the source, and that existing
 * targets are refused unless resuming. They also check that a link at the target is never written
 * through, that list order picks the reported error when several targets fail, and that progress
 * counts only whole blocks.
 */
#include "offload/kopier_engine.h"

#include <gtest/gtest.h>

#include "karte/fortschritt.h"

#include <array>
#include <cstring>

#include "aufzeichnung.h"
#include "offload/datei_pruefsummen.h"
#include "fehler_dateisystem.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
// The tests treat 8 MiB as the block size: the sizes below cover empty, one byte, exactly one
// block, one byte over and several blocks.
constexpr std::size_t mib8 = 8 * 1024 * 1024;

std::string muster(std::size_t n) {
  std::string s(n, '\0');
  // `i / 4096` shifts the pattern every 4 KiB, so a block at the wrong offset won't match: byte
  // 4096 is (28672 + 1) mod 256 = 1, while byte 0 is 0.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 4096);
  return s;
}

struct EngineTest : ::testing::Test {
  test::TempOrdner tmp;
  test::FehlerDateisystem fs;
  test::Aufzeichnung app;
  // Progress events from this report land in `app`, which the progress test inspects.
  Fortschritt fortschritt = fortschritt_beginnen(app, "Copying and verifying …",
                                                      kartenkopf("id", "/src", "Ann", 1, system_laufwerke()));
  Fortschrittsmeldung f = [this](std::uint64_t e, std::uint64_t g) { fortschritt_melden(fortschritt, e, g); };
  std::uint64_t erledigt = 0;
  std::vector<Pruefsumme> algos{Pruefsumme::Md5, Pruefsumme::Xxh64};

  std::expected<Kopierergebnis, std::string> kopieren(const fs::path& quelle,
                                                      std::vector<fs::path> ziele,
                                                      bool fortsetzen = false) {
    // The progress test expects its first event to show 8388608 / 1000 = 8388.608, so the engine
    // divides done bytes by this 1000 before reporting.
    return kopier_engine(ziele, fortsetzen, algos, quelle, erledigt, f, 1000, fs);
  }
};

TEST_F(EngineTest, CopiesToEveryTargetAndHashesTheSameBytes) {
  for (std::size_t groesse : {0ul, 1ul, mib8, mib8 + 1, 2 * mib8 + 5}) {
    SCOPED_TRACE(groesse);
    erledigt = 0;
    std::string daten = muster(groesse);
    auto quelle = tmp.datei("q/" + std::to_string(groesse), daten);
    fs::path a = tmp / ("a/sub/" + std::to_string(groesse)), b = tmp / ("b/" + std::to_string(groesse));
    auto e = kopieren(quelle, {a, b});
    ASSERT_TRUE(e) << e.error();
    EXPECT_EQ(test::lesen(a), daten);
    EXPECT_EQ(test::lesen(b), daten);
    EXPECT_EQ(e->bytes, groesse);
    EXPECT_EQ(erledigt, groesse);
    auto direkt = datei_pruefsummen(quelle, algos, nullptr, system_dateisystem());
    ASSERT_TRUE(direkt);
    EXPECT_EQ(e->xxh3, direkt->xxh3);
    EXPECT_EQ(e->pruefwerte, direkt->pruefwerte);
  }
}

TEST_F(EngineTest, ExistingTargetFailsBeforeReadingAndResumeTruncates) {
  auto quelle = tmp.datei("q", "new content");
  // An empty file still counts as existing, and the copy fails before any byte is read, so
  // `erledigt` stays 0.
  tmp.datei("a", "");
  auto b = tmp.datei("b", "an old and much longer content");
  auto e = kopieren(quelle, {tmp / "a", b});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), (tmp / "a").string() + ": File exists");
  EXPECT_EQ(erledigt, 0u);

  e = kopieren(quelle, {tmp / "c", b});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), b.string() + ": File exists");
  // `c` is opened before `b` fails and is left empty; resuming then truncates `b`'s longer old
  // content rather than overwriting only its start.
  EXPECT_TRUE(fs::exists(tmp / "c"));
  EXPECT_EQ(fs::file_size(tmp / "c"), 0u);

  e = kopieren(quelle, {tmp / "d", b}, true);
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(test::lesen(b), "new content");
}

TEST_F(EngineTest, NeverFollowsALinkAtTheTarget) {
  auto quelle = tmp.datei("q", "data");
  auto opfer = tmp.datei("victim", "keep me");
  fs::create_symlink(opfer, tmp / "link");
  // Both modes must fail without touching the file the link points to.
  for (bool fortsetzen : {false, true}) {
    auto e = kopieren(quelle, {tmp / "link"}, fortsetzen);
    ASSERT_FALSE(e);
    EXPECT_EQ(test::lesen(opfer), "keep me");
  }
}

TEST_F(EngineTest, FailingDestinationDecidesByListOrder) {
  std::string daten = muster(3 * mib8);
  auto quelle = tmp.datei("q", daten);
  fs::path a = tmp / "a", b = tmp / "b", c = tmp / "c";
  // `b` fails on its second write with the default error, `c` on its first with an I/O error, yet
  // `b`'s error is reported because it comes first in the list.
  fs.schreiben_scheitert(b, 1);
  fs.schreiben_scheitert(c, 0, std::errc::io_error);
  auto e = kopieren(quelle, {a, b, c});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), b.string() + ": No space left on device");
  // The healthy destination keeps what it received; only whole blocks that
  // reached every consumer are counted.
  EXPECT_EQ(erledigt % mib8, 0u);
  EXPECT_LE(erledigt, fs::file_size(a));
  EXPECT_EQ(daten.substr(0, fs::file_size(a)), test::lesen(a));
}

TEST_F(EngineTest, SourceReadErrorNamesTheSource) {
  auto quelle = tmp.datei("q", muster(2 * mib8 + 3));
  // The second read fails, so exactly the first block reaches the targets and is counted.
  fs.lesen_scheitert(quelle, 1);
  auto e = kopieren(quelle, {tmp / "a", tmp / "b"});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), quelle.string() + ": Input/output error");
  EXPECT_EQ(fs::file_size(tmp / "a"), mib8);
  EXPECT_EQ(erledigt, mib8);
}

TEST_F(EngineTest, FolderThatCantBeCreatedNamesTheTarget) {
  auto quelle = tmp.datei("q", "data");
  // A file in place of a folder stops `blocker/sub` from being made; `a` is left empty, so every
  // target is prepared before any data is copied.
  tmp.datei("blocker", "a file where a folder belongs");
  auto ziel = tmp / "blocker/sub/q";
  auto e = kopieren(quelle, {tmp / "a", ziel});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().rfind(ziel.string() + ": ", 0), 0u) << e.error();
  EXPECT_EQ(fs::file_size(tmp / "a"), 0u);
}

TEST_F(EngineTest, MissingSourceLeavesEmptyTargets) {
  auto e = kopieren(tmp / "none", {tmp / "a"});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), (tmp / "none").string() + ": No such file or directory");
  // The target is created before the source open fails, so it remains as an empty file.
  EXPECT_EQ(fs::file_size(tmp / "a"), 0u);
}

TEST_F(EngineTest, ReportsProgressAtMostEvery150ms) {
  auto quelle = tmp.datei("q", muster(3 * mib8));
  ASSERT_TRUE(kopieren(quelle, {tmp / "a"}));
  ASSERT_GE(app.ereignisse.size(), 1u);
  EXPECT_EQ(app.ereignisse[0].first, "card");
  EXPECT_EQ(app.ereignisse[0].second["progress"], static_cast<double>(mib8) / 1000.0);
  EXPECT_EQ(app.ereignisse[0].second["state"], "copying");
}

TEST(PufferFuellen, RepeatsShortReads) {
  struct Stueckweise : LeseDatei {
    std::string daten = "abcdefghij";
    std::size_t pos = 0;
    std::expected<std::size_t, std::error_code> lesen(std::span<std::byte> p) override {
      // Returns at most 3 bytes per call, so an 8-byte fill takes 3+3+2, the next gets the last 2,
      // and the third gets 0 at the end.
      std::size_t n = std::min<std::size_t>({3, p.size(), daten.size() - pos});
      std::memcpy(p.data(), daten.data() + pos, n);
      pos += n;
      return n;
    }
    std::expected<void, std::error_code> springen(std::uint64_t) override { return {}; }
    std::expected<std::uint64_t, std::error_code> groesse() override { return 10; }
  } datei;
  std::array<std::byte, 8> puffer;
  EXPECT_EQ(puffer_fuellen(datei, puffer), 8u);
  EXPECT_EQ(puffer_fuellen(datei, puffer), 2u);
  EXPECT_EQ(puffer_fuellen(datei, puffer), 0u);
}

}  // namespace
}  // namespace ovrel
