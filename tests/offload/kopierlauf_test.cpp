#include "offload/kopierlauf.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "fehler_dateisystem.h"
#include "offload/datei_pruefsummen.h"
#include "offload/lesemass.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t mib8 = 8 * 1024 * 1024;

std::string muster(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 4096);
  return s;
}

// One file through a run of its own, waited for to the end.
struct LaufTest : ::testing::Test {
  test::TempOrdner tmp;
  test::FehlerDateisystem fs;
  std::uint64_t erledigt = 0;
  int meldungen = 0;
  std::vector<Pruefsumme> algos{Pruefsumme::Md5, Pruefsumme::Xxh64};

  std::shared_ptr<Dateiauftrag> durchlaufen(const fs::path& quelle, const std::vector<fs::path>& ziele,
                                            bool fortsetzen, bool nur_pruefen) {
    Kopierlauf lauf(ziele.size(), algos, fs);
    auto melden = [this] { ++meldungen; };
    auto a = nur_pruefen ? lauf.nachpruefen(ziele, quelle, erledigt, melden)
                         : lauf.kopieren(ziele, fortsetzen, quelle, erledigt, melden);
    lauf.abwarten(*a, [] {});
    return a;
  }
  std::expected<Kopierergebnis, std::string> kopieren(const fs::path& quelle, std::vector<fs::path> ziele,
                                                      bool fortsetzen = false) {
    return kopie_ergebnis(*durchlaufen(quelle, ziele, fortsetzen, false));
  }
};

TEST_F(LaufTest, CopiesToEveryTargetHashesTheSameBytesAndReadsEachCopyBack) {
  for (std::size_t groesse : {0ul, 1ul, mib8, mib8 + 1, 2 * mib8 + 5}) {
    SCOPED_TRACE(groesse);
    erledigt = 0;
    std::string daten = muster(groesse);
    auto quelle = tmp.datei("q/" + std::to_string(groesse), daten);
    fs::path a = tmp / ("a/sub/" + std::to_string(groesse)), b = tmp / ("b/" + std::to_string(groesse));
    auto auftrag = durchlaufen(quelle, {a, b}, false, false);
    auto e = kopie_ergebnis(*auftrag);
    ASSERT_TRUE(e) << e.error();
    EXPECT_EQ(test::lesen(a), daten);
    EXPECT_EQ(test::lesen(b), daten);
    EXPECT_EQ(e->bytes, groesse);
    EXPECT_EQ(erledigt, groesse);
    auto direkt = datei_pruefsummen(quelle, algos, nullptr, system_dateisystem());
    ASSERT_TRUE(direkt);
    EXPECT_EQ(e->xxh3, direkt->xxh3);
    EXPECT_EQ(e->pruefwerte, direkt->pruefwerte);
    for (const auto& kopie : auftrag->kopien) {
      ASSERT_TRUE(kopie.rueck && *kopie.rueck);
      EXPECT_TRUE(gleicher_inhalt(**kopie.rueck, *direkt));
    }
  }
}

TEST_F(LaufTest, ExistingTargetFailsBeforeReadingAndResumeTruncates) {
  auto quelle = tmp.datei("q", "new content");
  tmp.datei("a", "");
  auto b = tmp.datei("b", "an old and much longer content");
  auto e = kopieren(quelle, {tmp / "a", b});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), (tmp / "a").string() + ": File exists");
  EXPECT_EQ(erledigt, 0u);

  e = kopieren(quelle, {tmp / "c", b});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), b.string() + ": File exists");
  EXPECT_TRUE(fs::exists(tmp / "c"));
  EXPECT_EQ(fs::file_size(tmp / "c"), 0u);

  e = kopieren(quelle, {tmp / "d", b}, true);
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(test::lesen(b), "new content");
}

TEST_F(LaufTest, NeverFollowsALinkAtTheTarget) {
  auto quelle = tmp.datei("q", "data");
  auto opfer = tmp.datei("victim", "keep me");
  fs::create_symlink(opfer, tmp / "link");
  for (bool fortsetzen : {false, true}) {
    auto e = kopieren(quelle, {tmp / "link"}, fortsetzen);
    ASSERT_FALSE(e);
    EXPECT_EQ(test::lesen(opfer), "keep me");
  }
}

TEST_F(LaufTest, FailingDestinationDecidesByListOrder) {
  std::string daten = muster(3 * mib8);
  auto quelle = tmp.datei("q", daten);
  fs::path a = tmp / "a", b = tmp / "b", c = tmp / "c";
  // Both fail on the first block, which every writer gets whenever the
  // other's failure stops the card.
  fs.schreiben_scheitert(b, 0);
  fs.schreiben_scheitert(c, 0, std::errc::io_error);
  auto auftrag = durchlaufen(quelle, {a, b, c}, false, false);
  auto e = kopie_ergebnis(*auftrag);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), b.string() + ": No space left on device");
  // The healthy destination keeps what it received, and no copy is read back.
  EXPECT_EQ(erledigt % mib8, 0u);
  EXPECT_LE(erledigt, fs::file_size(a));
  EXPECT_EQ(daten.substr(0, fs::file_size(a)), test::lesen(a));
  for (const auto& kopie : auftrag->kopien) EXPECT_FALSE(kopie.rueck);
}

TEST_F(LaufTest, SourceReadErrorNamesTheSource) {
  auto quelle = tmp.datei("q", muster(2 * mib8 + 3));
  fs.lesen_scheitert_ab(quelle, mib8);
  auto e = kopieren(quelle, {tmp / "a", tmp / "b"});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), quelle.string() + ": Input/output error");
  EXPECT_EQ(fs::file_size(tmp / "a"), mib8);
  EXPECT_EQ(erledigt, mib8);
}

TEST_F(LaufTest, FolderThatCantBeCreatedNamesTheTarget) {
  auto quelle = tmp.datei("q", "data");
  tmp.datei("blocker", "a file where a folder belongs");
  auto ziel = tmp / "blocker/sub/q";
  auto e = kopieren(quelle, {tmp / "a", ziel});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().rfind(ziel.string() + ": ", 0), 0u) << e.error();
  EXPECT_EQ(fs::file_size(tmp / "a"), 0u);
}

TEST_F(LaufTest, MissingSourceLeavesEmptyTargets) {
  auto e = kopieren(tmp / "none", {tmp / "a"});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), (tmp / "none").string() + ": No such file or directory");
  EXPECT_EQ(fs::file_size(tmp / "a"), 0u);
}

TEST_F(LaufTest, ReportsAfterEveryBlockRead) {
  auto quelle = tmp.datei("q", muster(3 * mib8));
  ASSERT_TRUE(kopieren(quelle, {tmp / "a"}));
  EXPECT_EQ(meldungen, 3);
  EXPECT_EQ(erledigt, 3 * mib8);
}

// A copy left by an earlier run: the source is hashed and each copy read
// back as it is; a copy that differs or is missing shows in its own result,
// and nothing is opened for writing.
TEST_F(LaufTest, ARecheckReadsTheCopiesBackAndWritesNothing) {
  std::string daten = muster(mib8 + 9);
  auto quelle = tmp.datei("q", daten);
  auto gleich = tmp.datei("a/q", daten);
  std::string anders = daten;
  anders[mib8 + 3] ^= 1;
  auto falsch = tmp.datei("b/q", anders);
  auto auftrag = durchlaufen(quelle, {gleich, falsch, tmp / "c/q"}, false, true);
  auto e = kopie_ergebnis(*auftrag);
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(e->bytes, daten.size());
  EXPECT_EQ(erledigt, daten.size());
  ASSERT_EQ(auftrag->kopien.size(), 3u);
  ASSERT_TRUE(auftrag->kopien[0].rueck && *auftrag->kopien[0].rueck);
  EXPECT_EQ((*auftrag->kopien[0].rueck)->xxh3, e->xxh3);
  ASSERT_TRUE(auftrag->kopien[1].rueck && *auftrag->kopien[1].rueck);
  EXPECT_NE((*auftrag->kopien[1].rueck)->xxh3, e->xxh3);
  ASSERT_TRUE(auftrag->kopien[2].rueck);
  EXPECT_FALSE(*auftrag->kopien[2].rueck);
  EXPECT_EQ(fs.schreib_oeffnungen(), 0);
  EXPECT_FALSE(fs::exists(tmp / "c"));
  EXPECT_EQ(test::lesen(falsch), anders);

  fs.lesen_scheitert(quelle, 0);
  e = kopie_ergebnis(*durchlaufen(quelle, {gleich}, false, true));
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), quelle.string() + ": Input/output error");
}

TEST(PufferFuellen, RepeatsShortReads) {
  struct Stueckweise : LeseDatei {
    std::string daten = "abcdefghij";
    std::size_t pos = 0;
    std::expected<std::size_t, std::error_code> lesen(std::span<std::byte> p) override {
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
