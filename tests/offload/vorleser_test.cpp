#include "offload/vorleser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "fehler_dateisystem.h"
#include "offload/ausgerichteter_puffer.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t mib8 = block_groesse;

std::string muster(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 13 + i / 4096);
  return s;
}

// Handles opened after the caller's misbehave as `setzen` says: they can't
// be opened, their reads fail, or they give half a block and then an end.
class SchlechteHelfer : public test::FehlerDateisystem {
 public:
  enum Art { Keine, Oeffnen, Lesen, Kurz };
  void setzen(Art a) {
    art_ = a;
    oeffnungen_ = 0;
  }
  int oeffnungen() const { return oeffnungen_; }
  std::expected<std::unique_ptr<LeseDatei>, std::error_code> direkt_oeffnen(const fs::path& p) override {
    auto datei = FehlerDateisystem::direkt_oeffnen(p);
    if (!datei || oeffnungen_++ == 0 || art_ == Keine) return datei;
    if (art_ == Oeffnen) return std::unexpected(std::make_error_code(std::errc::too_many_files_open));
    return std::make_unique<Helfer>(std::move(*datei), art_);
  }

 private:
  struct Helfer : LeseDatei {
    Helfer(std::unique_ptr<LeseDatei> d, Art a) : echt(std::move(d)), art(a) {}
    std::expected<std::size_t, std::error_code> lesen(std::span<std::byte> b) override {
      if (art == Lesen) return std::unexpected(std::make_error_code(std::errc::io_error));
      if (einmal) return 0;  // as if the file had shrunk
      einmal = true;
      return echt->lesen(b.first(b.size() / 2));
    }
    std::expected<void, std::error_code> springen(std::uint64_t o) override { return echt->springen(o); }
    std::expected<std::uint64_t, std::error_code> groesse() override { return echt->groesse(); }
    std::unique_ptr<LeseDatei> echt;
    Art art;
    bool einmal = false;
  };
  Art art_ = Keine;
  int oeffnungen_ = 0;
};

struct TiefTest : ::testing::Test {
  test::TempOrdner tmp;
  SchlechteHelfer fs;
  std::shared_ptr<Blockvorrat> vorrat = Blockvorrat::anlegen(lesetiefe + 1);

  // Everything handed on, in order, or the read error.
  // The caller's handle is opened first: only the reading threads' misbehave.
  std::expected<std::string, std::error_code> lesen(const fs::path& p, int stopp_nach = -1) {
    auto datei = fs.direkt_oeffnen(p);
    if (!datei) return std::unexpected(datei.error());
    Vorleser vorleser(fs, vorrat, Blockvorrat::anlegen(1));
    vorleser.vormerken(p, fs::file_size(p));
    return lesen(vorleser, p, std::move(*datei), stopp_nach);
  }
  // Reads with the caller's handle `datei`, opened before; `eigene` counts
  // the times the caller's handle was asked for.
  std::expected<std::string, std::error_code> lesen(Vorleser& vorleser, const fs::path& p,
                                                    std::unique_ptr<LeseDatei> datei, int stopp_nach = -1,
                                                    int* eigene = nullptr, Vorleser::Geoeffnet* geoeffnet = nullptr) {
    std::string alles;
    int bloecke = 0;
    Vorleser::Geoeffnet g;
    auto oeffnen = [&]() -> std::expected<std::unique_ptr<LeseDatei>, std::error_code> {
      if (eigene) ++*eigene;
      if (!datei) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
      return std::move(datei);
    };
    auto ok = vorleser.lesen(p, oeffnen, [&](std::shared_ptr<Block> b) {
      alles.append(reinterpret_cast<const char*>(b->speicher), b->laenge);
      return ++bloecke != stopp_nach;
    }, geoeffnet ? *geoeffnet : g);
    if (!ok) return std::unexpected(ok.error());
    return alles;
  }
};

// Whole blocks read at once reach the caller in order, whatever the size,
// and however the helpers fail: the caller's handle reads on where they stop.
TEST_F(TiefTest, HandsOnEveryByteInOrderWhateverTheSizeAndHowTheHelpersFail) {
  for (auto art : {SchlechteHelfer::Keine, SchlechteHelfer::Oeffnen, SchlechteHelfer::Lesen, SchlechteHelfer::Kurz}) {
    for (std::size_t groesse : {0ul, 1ul, 4097ul, mib8, 2 * mib8 + 1, 6 * mib8, 6 * mib8 + 3}) {
      SCOPED_TRACE(testing::Message() << "helpers " << art << ", " << groesse << " bytes");
      fs.setzen(art);
      std::string daten = muster(groesse);
      auto p = tmp.datei(std::to_string(art) + "-" + std::to_string(groesse), daten);
      auto gelesen = lesen(p);
      ASSERT_TRUE(gelesen) << gelesen.error().message();
      EXPECT_TRUE(*gelesen == daten);
    }
  }
}

// A read that fails on the caller's handle too is reported; a caller that
// stops gets no further block.
TEST_F(TiefTest, ReportsAFailedReadAndStopsWhenAsked) {
  auto p = tmp.datei("clip", muster(5 * mib8));
  fs.lesen_scheitert(p, 0);
  auto gelesen = lesen(p);
  ASSERT_FALSE(gelesen);
  EXPECT_EQ(gelesen.error(), std::errc::io_error);

  gelesen = lesen(tmp.datei("clip2", muster(5 * mib8)), 2);
  ASSERT_TRUE(gelesen);
  EXPECT_EQ(gelesen->size(), 2 * mib8);
}

// Many files put on at once come back each whole and in order, a file
// that grew after it was put on is read to its new end, a file left out
// gives way to the next, and a file asked for out of turn is read alone.
TEST_F(TiefTest, FilesPutOnTogetherComeBackWholeAndInOrder) {
  std::vector<fs::path> pfade;
  std::vector<std::string> inhalte;
  for (std::size_t i = 0; i < 12; ++i) {
    inhalte.push_back(muster(i % 3 == 0 ? 2 * mib8 + i : i * 5000));
    pfade.push_back(tmp.datei("card/F" + std::to_string(i), inhalte.back()));
  }
  Vorleser vorleser(fs, vorrat, Blockvorrat::anlegen(1));
  for (std::size_t i = 0; i < pfade.size(); ++i) vorleser.vormerken(pfade[i], i == 4 ? 100 : fs::file_size(pfade[i]));
  for (std::size_t i = 0; i < pfade.size(); ++i) {
    SCOPED_TRACE(i);
    auto datei = fs.direkt_oeffnen(pfade[i]);
    ASSERT_TRUE(datei);
    auto gelesen = lesen(vorleser, pfade[i], std::move(*datei));
    ASSERT_TRUE(gelesen) << gelesen.error().message();
    EXPECT_TRUE(*gelesen == inhalte[i]);
  }

  // A file left out gives way to the next one put on.
  vorleser.vormerken(pfade[2], fs::file_size(pfade[2]));
  vorleser.vormerken(pfade[3], fs::file_size(pfade[3]));
  vorleser.auslassen(pfade[2]);
  {
    auto datei = fs.direkt_oeffnen(pfade[3]);
    ASSERT_TRUE(datei);
    auto gelesen = lesen(vorleser, pfade[3], std::move(*datei));
    ASSERT_TRUE(gelesen);
    EXPECT_TRUE(*gelesen == inhalte[3]);
  }

  vorleser.vormerken(pfade[0], fs::file_size(pfade[0]));
  auto datei = fs.direkt_oeffnen(pfade[1]);
  ASSERT_TRUE(datei);
  auto gelesen = lesen(vorleser, pfade[1], std::move(*datei));
  ASSERT_TRUE(gelesen);
  EXPECT_TRUE(*gelesen == inhalte[1]);
}

// A file the threads read whole ahead is not opened by the caller: on a card
// of small files each file is opened once. The handle that read its end is
// handed on still open, with the file's status as it was opened.
TEST_F(TiefTest, AFileReadWholeAheadIsOpenedOnce) {
  std::vector<fs::path> pfade;
  std::vector<std::string> inhalte;
  for (std::size_t i = 0; i < 20; ++i) {
    inhalte.push_back(muster(i * 3000 + 1));
    pfade.push_back(tmp.datei("card/S" + std::to_string(i), inhalte.back()));
  }
  inhalte.push_back(muster(3 * mib8 + 5));
  pfade.push_back(tmp.datei("card/clip", inhalte.back()));
  fs.setzen(SchlechteHelfer::Keine);
  Vorleser vorleser(fs, vorrat, Blockvorrat::anlegen(1));
  for (const auto& p : pfade) vorleser.vormerken(p, fs::file_size(p));
  for (std::size_t i = 0; i < pfade.size(); ++i) {
    SCOPED_TRACE(i);
    int eigene = 0;
    Vorleser::Geoeffnet g;
    auto gelesen = lesen(vorleser, pfade[i], nullptr, -1, &eigene, &g);
    ASSERT_TRUE(gelesen) << gelesen.error().message();
    EXPECT_TRUE(*gelesen == inhalte[i]);
    EXPECT_EQ(eigene, 0) << "the caller opened the file again";
    EXPECT_TRUE(g.datei) << "the handle that read the end was closed";
    ASSERT_TRUE(g.status);
    struct stat st {};
    ASSERT_EQ(::stat(pfade[i].c_str(), &st), 0);
    EXPECT_EQ(g.status->inode, st.st_ino);
    EXPECT_EQ(g.status->groesse, inhalte[i].size());
    EXPECT_FALSE(g.uneins);
  }
  // The 20 small files once each; the clip's four requests by at most four threads.
  EXPECT_LE(fs.oeffnungen(), 24);
}

// A file that grew past its listed size is opened again by the caller to be
// read on. Both handles' looks are compared: a file changed between the two
// opens is said to be so, one that was left alone isn't.
TEST_F(TiefTest, AFileChangedBetweenTwoOpensIsSaidToBe) {
  for (bool aendern : {true, false}) {
    SCOPED_TRACE(aendern ? "touched before the second open" : "left alone");
    const std::string inhalt = muster(3 * 4096 + 7);
    const fs::path p = tmp.datei(aendern ? "card/A" : "card/B", inhalt);
    fs.setzen(SchlechteHelfer::Keine);
    Vorleser vorleser(fs, vorrat, Blockvorrat::anlegen(1));
    vorleser.vormerken(p, 100);
    int eigene = 0;
    auto oeffnen = [&]() -> std::expected<std::unique_ptr<LeseDatei>, std::error_code> {
      ++eigene;
      if (aendern) {
        // Another modification time, as a camera or a user writing to the card leaves.
        struct timespec zeiten[2] = {{0, UTIME_OMIT}, {1234567890, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, p.c_str(), zeiten, 0), 0);
      }
      return fs.direkt_oeffnen(p);
    };
    std::string alles;
    Vorleser::Geoeffnet g;
    auto ok = vorleser.lesen(p, oeffnen, [&](std::shared_ptr<Block> b) {
      alles.append(reinterpret_cast<const char*>(b->speicher), b->laenge);
      return true;
    }, g);
    ASSERT_TRUE(ok) << ok.error().message();
    EXPECT_TRUE(alles == inhalt);
    EXPECT_EQ(eigene, 1);
    EXPECT_EQ(g.uneins, aendern);
    EXPECT_TRUE(g.datei);
  }
}

}  // namespace
}  // namespace ovrel
