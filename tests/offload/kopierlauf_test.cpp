#include "offload/kopierlauf.h"

#include <atomic>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "fehler_dateisystem.h"
#include "offload/datei_pruefsummen.h"
#include "offload/lesemass.h"
#include "temp_ordner.h"

namespace ovrel {

std::ostream& operator<<(std::ostream& aus, const Kopierfehler& f) {
  return aus << static_cast<int>(f.art) << " " << f.pfad << " (" << f.ziel << "): " << f.grund;
}

namespace {

namespace fs = std::filesystem;
constexpr std::size_t mib8 = 8 * 1024 * 1024;
using Art = Kopierfehler::Art;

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
  std::expected<Kopierergebnis, Kopierfehler> kopieren(const fs::path& quelle, std::vector<fs::path> ziele,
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
  EXPECT_EQ(e.error(), (Kopierfehler{Art::oeffnen, tmp / "a", 0, "File exists"}));
  EXPECT_EQ(erledigt, 0u);

  e = kopieren(quelle, {tmp / "c", b});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), (Kopierfehler{Art::oeffnen, b, 1, "File exists"}));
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
  EXPECT_EQ(e.error(), (Kopierfehler{Art::schreiben, b, 1, "No space left on device"}));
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
  EXPECT_EQ(e.error(), (Kopierfehler{Art::quelle, quelle, 0, "Input/output error"}));
  EXPECT_EQ(fs::file_size(tmp / "a"), mib8);
  EXPECT_EQ(erledigt, mib8);
}

TEST_F(LaufTest, FolderThatCantBeCreatedNamesTheTarget) {
  auto quelle = tmp.datei("q", "data");
  tmp.datei("blocker", "a file where a folder belongs");
  auto ziel = tmp / "blocker/sub/q";
  auto e = kopieren(quelle, {tmp / "a", ziel});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), (Kopierfehler{Art::ordner, ziel, 1, "Not a directory"}));
  EXPECT_EQ(fs::file_size(tmp / "a"), 0u);
}

TEST_F(LaufTest, MissingSourceLeavesEmptyTargets) {
  auto e = kopieren(tmp / "none", {tmp / "a"});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), (Kopierfehler{Art::quelle, tmp / "none", 0, "No such file or directory"}));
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
  EXPECT_EQ(e.error(), (Kopierfehler{Art::quelle, quelle, 0, "Input/output error"}));
}

// Records, in one order, every flush of a copy (a range, or the whole file
// at its end) and every read of it past the cache; writing a copy's bytes
// from `warten_ab` on waits until its first bytes were read back, and
// reading a copy back before `lesen_wartet_bis` waits until the flush of a
// range from there on, or of the whole copy, has begun.
class Protokoll : public test::FehlerDateisystem {
 public:
  struct Ereignis {
    enum Art { Sichern, Abschliessen, Lesen } art;
    fs::path pfad;
    std::uint64_t von = 0, bis = 0;
  };
  std::uint64_t warten_ab = UINT64_MAX;
  std::uint64_t lesen_wartet_bis = 0;
  bool gewartet = false;  // a writer went on only after its copy's first bytes were read back
  std::atomic<int> lesen_gewartet{0};    // copies read back while a later range was flushed
  std::atomic<int> lesen_vergebens{0};   // copies whose read-back waited for that in vain

  std::vector<Ereignis> ereignisse() {
    std::lock_guard lock(mutex_);
    return ereignisse_;
  }
  std::expected<std::unique_ptr<SchreibDatei>, std::error_code> schreiben_oeffnen(const fs::path& p,
                                                                                  Anlegen art) override {
    auto d = FehlerDateisystem::schreiben_oeffnen(p, art);
    if (!d) return d;
    return std::make_unique<Schreiber>(*this, p, std::move(*d));
  }
  std::expected<std::unique_ptr<LeseDatei>, std::error_code> direkt_oeffnen(const fs::path& p) override {
    auto d = FehlerDateisystem::direkt_oeffnen(p);
    if (!d || !geschrieben(p)) return d;
    return std::make_unique<Leser>(*this, p, std::move(*d));
  }

 private:
  bool geschrieben(const fs::path& p) {
    std::lock_guard lock(mutex_);
    return kopien_.contains(p);
  }
  void merken(Ereignis e) {
    std::lock_guard lock(mutex_);
    ereignisse_.push_back(std::move(e));
    geaendert_.notify_all();
  }
  // Waits up to 20 s for a read of `p` that reaches `bis`.
  bool auf_lesen_warten(const fs::path& p, std::uint64_t bis = 1) {
    std::unique_lock lock(mutex_);
    return geaendert_.wait_for(lock, std::chrono::seconds(20), [&] {
      return std::any_of(ereignisse_.begin(), ereignisse_.end(),
                         [&](const Ereignis& e) { return e.art == Ereignis::Lesen && e.pfad == p && e.bis >= bis; });
    });
  }
  struct Schreiber : SchreibDatei {
    Schreiber(Protokoll& p, fs::path pf, std::unique_ptr<SchreibDatei> d) : prot(p), pfad(std::move(pf)), echt(std::move(d)) {
      std::lock_guard lock(prot.mutex_);
      prot.kopien_.insert(pfad);
    }
    std::expected<void, std::error_code> schreiben(std::span<const std::byte> daten) override {
      if (geschrieben >= prot.warten_ab && !gewartet_schon) {
        gewartet_schon = true;
        prot.gewartet = prot.auf_lesen_warten(pfad);
      }
      geschrieben += daten.size();
      return echt->schreiben(daten);
    }
    std::expected<void, std::error_code> abschliessen() override {
      prot.sichern_beginnt(pfad);
      prot.merken({Ereignis::Abschliessen, pfad});
      return echt->abschliessen();
    }
    std::expected<void, std::error_code> bereich_sichern(std::uint64_t von, std::uint64_t laenge) override {
      if (von >= prot.lesen_wartet_bis) prot.sichern_beginnt(pfad);
      auto ok = echt->bereich_sichern(von, laenge);
      prot.merken({Ereignis::Sichern, pfad, von, von + laenge});
      return ok;
    }
    Protokoll& prot;
    fs::path pfad;
    std::unique_ptr<SchreibDatei> echt;
    std::uint64_t geschrieben = 0;
    bool gewartet_schon = false;
  };
  struct Leser : LeseDatei {
    Leser(Protokoll& p, fs::path pf, std::unique_ptr<LeseDatei> d) : prot(p), pfad(std::move(pf)), echt(std::move(d)) {}
    std::expected<std::size_t, std::error_code> lesen(std::span<std::byte> b) override {
      if (position < prot.lesen_wartet_bis && !gewartet_schon) {
        gewartet_schon = true;
        ++(prot.auf_sichern_warten(pfad) ? prot.lesen_gewartet : prot.lesen_vergebens);
      }
      auto n = echt->lesen(b);
      if (n && *n > 0) prot.merken({Ereignis::Lesen, pfad, position, position + *n});
      if (n) position += *n;
      return n;
    }
    std::expected<void, std::error_code> springen(std::uint64_t o) override {
      position = o;
      return echt->springen(o);
    }
    std::expected<std::uint64_t, std::error_code> groesse() override { return echt->groesse(); }
    bool vom_medium() const override { return echt->vom_medium(); }
    bool zum_medium(bool sichern) override { return echt->zum_medium(sichern); }
    Protokoll& prot;
    fs::path pfad;
    std::unique_ptr<LeseDatei> echt;
    std::uint64_t position = 0;
    bool gewartet_schon = false;
  };
  void sichern_beginnt(const fs::path& p) {
    std::lock_guard lock(mutex_);
    sichern_begonnen_.insert(p);
    geaendert_.notify_all();
  }
  // Waits up to 5 s for the flush of `p` from `lesen_wartet_bis` on to begin.
  bool auf_sichern_warten(const fs::path& p) {
    std::unique_lock lock(mutex_);
    return geaendert_.wait_for(lock, std::chrono::seconds(5), [&] { return sichern_begonnen_.contains(p); });
  }
  std::mutex mutex_;
  std::condition_variable geaendert_;
  std::vector<Ereignis> ereignisse_;
  std::set<fs::path> kopien_;
  std::set<fs::path> sichern_begonnen_;
};

// A large copy is read back in pieces while it is still written: each piece
// only once it was flushed to the medium and dropped from the cache, every
// byte exactly once, the rest once the copy is complete and flushed whole.
TEST(StueckweiseRueckgelesen, EachPieceIsFlushedBeforeItIsReadBackAndEveryByteIsReadOnce) {
  test::TempOrdner tmp;
  Protokoll fs;
  const std::uint64_t stueck = 2 * mib8;
  fs.warten_ab = 3 * mib8;
  std::string daten = muster(5 * mib8 + 77);
  auto quelle = tmp.datei("q", daten);
  std::vector<fs::path> ziele{tmp / "a/q", tmp / "b/q"};
  std::vector<Pruefsumme> algos{Pruefsumme::Md5};
  std::uint64_t erledigt = 0;
  std::shared_ptr<Dateiauftrag> auftrag;
  {
    Kopierlauf lauf(ziele.size(), algos, fs, stueck);
    lauf.vormerken(quelle, daten.size());
    auftrag = lauf.kopieren(ziele, false, quelle, erledigt, [] {});
    lauf.abwarten(*auftrag, [] {});
    EXPECT_EQ(lauf.rueckgelesen(), 2 * daten.size());
  }
  auto e = kopie_ergebnis(*auftrag);
  ASSERT_TRUE(e) << e.error();
  EXPECT_TRUE(fs.gewartet);
  for (std::size_t i = 0; i < ziele.size(); ++i) {
    SCOPED_TRACE(ziele[i]);
    ASSERT_TRUE(auftrag->kopien[i].rueck && *auftrag->kopien[i].rueck);
    EXPECT_EQ((*auftrag->kopien[i].rueck)->xxh3, e->xxh3);
    EXPECT_EQ((*auftrag->kopien[i].rueck)->pruefwerte, e->pruefwerte);
    std::uint64_t gesichert = 0, gelesen = 0;
    bool abgeschlossen = false;
    int stuecke = 0;
    for (const auto& ev : fs.ereignisse()) {
      if (ev.pfad != ziele[i]) continue;
      if (ev.art == Protokoll::Ereignis::Sichern) {
        EXPECT_EQ(ev.von, gesichert);
        gesichert = ev.bis;
        ++stuecke;
      } else if (ev.art == Protokoll::Ereignis::Abschliessen) {
        abgeschlossen = true;
      } else {
        EXPECT_EQ(ev.von, gelesen);
        EXPECT_TRUE(abgeschlossen || ev.bis <= gesichert) << ev.von << "-" << ev.bis << " read before its flush";
        gelesen = ev.bis;
      }
    }
    EXPECT_GE(stuecke, 1);
    EXPECT_TRUE(abgeschlossen);
    EXPECT_EQ(gelesen, daten.size());
  }
}

// The read-back of a piece doesn't wait for the flush of the next: a
// read-back of the first piece that goes on only once a later piece's flush
// has begun still ends, for every copy.
TEST(StueckweiseRueckgelesen, APieceIsReadBackWhileTheNextIsFlushed) {
  test::TempOrdner tmp;
  Protokoll fs;
  const std::uint64_t stueck = 2 * mib8;
  fs.lesen_wartet_bis = stueck;
  std::string daten = muster(6 * mib8 + 3);
  auto quelle = tmp.datei("q", daten);
  std::vector<fs::path> ziele{tmp / "a/q", tmp / "b/q"};
  std::uint64_t erledigt = 0;
  std::shared_ptr<Dateiauftrag> auftrag;
  {
    Kopierlauf lauf(ziele.size(), {}, fs, stueck);
    lauf.vormerken(quelle, daten.size());
    auftrag = lauf.kopieren(ziele, false, quelle, erledigt, [] {});
    lauf.abwarten(*auftrag, [] {});
  }
  auto e = kopie_ergebnis(*auftrag);
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(fs.lesen_gewartet, 2);
  EXPECT_EQ(fs.lesen_vergebens, 0);
  for (const auto& kopie : auftrag->kopien) {
    ASSERT_TRUE(kopie.rueck && *kopie.rueck);
    EXPECT_EQ((*kopie.rueck)->xxh3, e->xxh3);
  }
}

// A fault in a later piece's read-back, or in flushing a piece, fails that
// copy; a write that fails after pieces were read back fails the file, and
// the failed copy doesn't count as read back. (The other copy may have been
// written and read back whole by then, when its thread ran ahead: the file
// fails all the same.)
TEST(StueckweiseRueckgelesen, AFaultInALaterPieceFailsTheFile) {
  struct Fall {
    const char* name;
    std::function<void(test::FehlerDateisystem&, const fs::path& b)> einrichten;
    bool kopie_gescheitert;  // the copy itself failed, not its read-back
  };
  const std::vector<Fall> faelle{
      {"read-back of the third piece", [](auto& fs, const fs::path& b) { fs.lesen_scheitert_ab(b, 4 * mib8 + 5); },
       false},
      {"flushing a piece", [](auto& fs, const fs::path& b) { fs.flush_scheitert(b); }, true},
      {"writing after two pieces", [](auto& fs, const fs::path& b) { fs.schreiben_scheitert(b, 5); }, true},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    test::TempOrdner tmp;
    test::FehlerDateisystem fs;
    auto quelle = tmp.datei("q", muster(7 * mib8 + 1));
    fs::path a = tmp / "a/q", b = tmp / "b/q";
    fall.einrichten(fs, b);
    std::uint64_t erledigt = 0;
    Kopierlauf lauf(2, {}, fs, 2 * mib8);
    lauf.vormerken(quelle, fs::file_size(quelle));
    auto auftrag = lauf.kopieren({a, b}, false, quelle, erledigt, [] {});
    lauf.abwarten(*auftrag, [] {});
    auto e = kopie_ergebnis(*auftrag);
    if (fall.kopie_gescheitert) {
      ASSERT_FALSE(e);
      EXPECT_EQ(e.error().pfad, b);
      EXPECT_EQ(e.error().ziel, 1u);
      EXPECT_FALSE(auftrag->kopien[1].rueck && *auftrag->kopien[1].rueck);
    } else {
      ASSERT_TRUE(e) << e.error();
      ASSERT_TRUE(auftrag->kopien[0].rueck && *auftrag->kopien[0].rueck);
      ASSERT_TRUE(auftrag->kopien[1].rueck);
      ASSERT_FALSE(*auftrag->kopien[1].rueck);
      EXPECT_EQ(auftrag->kopien[1].rueck->error(), "Input/output error");
    }
  }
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
