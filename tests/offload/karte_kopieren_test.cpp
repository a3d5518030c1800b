#include "offload/karte_kopieren.h"

#include <gtest/gtest.h>

#include "karte/fortschritt.h"
#include "karte/karte_melden.h"
#include <sys/stat.h>

#include <fmt/format.h>

#include <fstream>
#include <map>

#include "aufzeichnung.h"
#include "fehler_dateisystem.h"
#include "offload/datei_pruefsummen.h"
#include "offload/kartenlauf.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t mib8 = 8 * 1024 * 1024;

// A card with a clip over one block, a small clip, an empty file and
// entries the walk leaves out.
struct Karte {
  test::TempOrdner tmp;
  test::FehlerDateisystem dfs;
  test::Aufzeichnung app;
  Fortschritt fortschritt = fortschritt_beginnen(app, "Copying and verifying …",
                                                      kartenkopf("id", "/src", "Ann", 1, system_laufwerke()));
  Fortschrittsmeldung f = [this](std::uint64_t e, std::uint64_t g) { fortschritt_melden(fortschritt, e, g); };
  std::vector<Pruefsumme> algos{Pruefsumme::Sha1, Pruefsumme::Xxh128};
  fs::path quelle = tmp / "card";
  fs::path haupt = tmp / "main/Ann_Card 01";
  fs::path backup = tmp / "backup/Ann_Card 01";

  Karte() {
    tmp.datei("card/DCIM/100/A001.MOV", std::string(mib8 + 100, 'a'));
    tmp.datei("card/DCIM/100/A002.MOV", "second clip");
    tmp.datei("card/B.XML", "meta");
    tmp.datei("card/empty.txt", "");
    tmp.datei("card/.DS_Store", "hidden");
    tmp.datei("card/ascmhl/0001.mhl", "old");
    // The card flow creates the card folders before the copy.
    fs::create_directories(haupt);
    fs::create_directories(backup);
  }

  // The files the copy reported verified, in the order it did.
  std::vector<std::string> verifiziert;

  std::expected<Kartenkopie, std::string> kopieren(bool fortsetzen = false, Pfadmenge auslassen = {},
                                                   std::stop_token halt = {}) {
    verifiziert.clear();
    return karte_kopieren(quelle, haupt, {backup}, algos, auslassen, fortsetzen, f, dfs, {},
                          [this](const fs::path& relativ, const Dateieintrag&) { verifiziert.push_back(relativ.generic_string()); }, halt);
  }
};

struct OffloadTest : ::testing::Test, Karte {};

// Writes other bytes over the start of `p`, its size kept, and sets its
// modification time back, as a tool that keeps file times does.
void heimlich_umschreiben(const fs::path& p) {
  auto zeit = fs::last_write_time(p);
  { std::fstream(p, std::ios::in | std::ios::out | std::ios::binary) << "REWRITTEN"; }
  fs::last_write_time(p, zeit);
}

// Puts another file of the same size and modification time in the place of `p`.
void heimlich_ersetzen(const fs::path& p) {
  auto zeit = fs::last_write_time(p);
  std::string inhalt = test::lesen(p);
  inhalt[0] = static_cast<char>(inhalt[0] ^ 1);
  const fs::path neu = p.string() + ".new";
  { std::ofstream(neu, std::ios::binary) << inhalt; }
  fs::last_write_time(neu, zeit);
  fs::rename(neu, p);
}

TEST_F(OffloadTest, CopiesAndVerifiesEveryFileInOrder) {
  auto k = kopieren();
  ASSERT_TRUE(k) << k.error();
  EXPECT_EQ(k->anzahl, 4u);
  EXPECT_EQ(k->bytes, mib8 + 100 + 11 + 4);
  std::vector<std::string> pfade;
  for (auto& d : k->dateien) pfade.push_back(d.pfad);
  EXPECT_EQ(pfade, (std::vector<std::string>{"B.XML", "DCIM/100/A001.MOV", "DCIM/100/A002.MOV", "empty.txt"}));
  EXPECT_EQ(verifiziert, pfade);
  for (auto& d : k->dateien) {
    SCOPED_TRACE(d.pfad);
    auto q = datei_pruefsummen(quelle / d.pfad, algos, nullptr, system_dateisystem());
    ASSERT_TRUE(q);
    EXPECT_EQ(d.xxh3, q->xxh3);
    EXPECT_EQ(d.pruefwerte, q->pruefwerte);
    EXPECT_EQ(d.groesse, fs::file_size(quelle / d.pfad));
    EXPECT_EQ(test::lesen(haupt / d.pfad), test::lesen(quelle / d.pfad));
    EXPECT_EQ(test::lesen(backup / d.pfad), test::lesen(quelle / d.pfad));
  }
  EXPECT_FALSE(fs::exists(haupt / ".DS_Store"));
  EXPECT_FALSE(fs::exists(haupt / "ascmhl"));
  ASSERT_FALSE(app.ereignisse.empty());
}

TEST_F(OffloadTest, SkipSetAndEmptyCardSendNothingWhenNothingIsLeft) {
  Pfadmenge alle{"B.XML", "DCIM/100/A001.MOV", "DCIM/100/A002.MOV", "empty.txt"};
  auto k = kopieren(false, alle);
  ASSERT_TRUE(k) << k.error();
  EXPECT_EQ(k->anzahl, 0u);
  EXPECT_EQ(k->bytes, 0u);
  EXPECT_TRUE(app.ereignisse.empty());

  k = kopieren(false, Pfadmenge{"B.XML", "DCIM/100/A001.MOV"});
  ASSERT_TRUE(k) << k.error();
  EXPECT_EQ(k->anzahl, 2u);
  EXPECT_FALSE(fs::exists(haupt / "B.XML"));
}

TEST_F(OffloadTest, OnlyRegularFilesAreCopied) {
  ASSERT_EQ(::mkfifo((quelle / "pipe").c_str(), 0644), 0);
  fs::create_symlink(quelle / "B.XML", quelle / "link.XML");
  auto k = kopieren();
  ASSERT_TRUE(k) << k.error();
  EXPECT_EQ(k->anzahl, 4u);
  EXPECT_FALSE(fs::exists(haupt / "pipe"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(haupt / "link.XML")));
}

// A folder the user adds or drops is often a link to it: the link is followed
// for the source itself (never below it) and the folder is copied in full.
TEST_F(OffloadTest, ASourceThatIsALinkToAFolderIsCopiedInFull) {
  fs::create_directory_symlink(quelle, tmp / "link to card");
  auto k = karte_kopieren(tmp / "link to card", haupt, {backup}, algos, {}, false, f, dfs);
  ASSERT_TRUE(k) << k.error();
  EXPECT_EQ(k->anzahl, 4u);
  for (auto& d : k->dateien) EXPECT_EQ(test::lesen(backup / d.pfad), test::lesen(quelle / d.pfad)) << d.pfad;

  struct Fall {
    const char* name;
    fs::path quelle;
  };
  tmp.datei("clip.MOV", "x");
  fs::create_symlink(tmp / "clip.MOV", tmp / "link to clip");
  fs::create_symlink(tmp / "nothing", tmp / "dangling");
  const std::vector<Fall> faelle = {
      {"a file", tmp / "clip.MOV"},
      {"a link to a file", tmp / "link to clip"},
      {"a dangling link", tmp / "dangling"},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    Karte t;
    auto r = karte_kopieren(fall.quelle, t.haupt, {t.backup}, algos, {}, false, f, dfs);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), fall.quelle.string() + " is not a folder – choose the card or the folder to copy");
    EXPECT_TRUE(fs::is_empty(t.haupt));
  }
}

TEST_F(OffloadTest, InjectedFaultsGiveTheirTexts) {
  struct Fall {
    const char* name;
    std::function<void(Karte&)> einrichten;
    std::function<std::string(Karte&)> text;
  };
  // The text of a card file that changed while it was copied.
  auto veraendert = [](std::string datei) {
    return [datei](Karte&) {
      return datei +
             " changed while it was copied – make sure nothing writes to the card, then try again";
    };
  };
  // What failed with a file, in the program's words: the file as it lies on
  // the card, the card folder once, the system's reason last.
  auto mit = [](std::string worte, std::string datei, fs::path Karte::*ordner, std::string wo, std::string grund) {
    return [=](Karte& t) { return worte + " " + datei + " " + wo + " " + (t.*ordner).string() + ": " + grund; };
  };
  const std::string eilseq = std::make_error_code(std::errc::illegal_byte_sequence).message();
  ASSERT_EQ(eilseq, "Invalid or incomplete multibyte or wide character");
  std::vector<Fall> faelle{
      {"existing target",
       [](Karte& t) { t.tmp.datei("backup/Ann_Card 01/DCIM/100/A001.MOV", "x"); },
       mit("Couldn't write", "DCIM/100/A001.MOV", &Karte::backup, "to", "File exists")},
      {"a name the destination can't store",
       [](Karte& t) { t.dfs.oeffnen_scheitert(t.backup / "DCIM/100/A002.MOV", std::errc::illegal_byte_sequence); },
       mit("Couldn't write", "DCIM/100/A002.MOV", &Karte::backup, "to", eilseq)},
      {"a folder name the destination can't store",
       [](Karte& t) { t.dfs.ordner_scheitert(t.haupt / "DCIM/100", std::errc::illegal_byte_sequence); },
       mit("Couldn't create the folder", "DCIM/100", &Karte::haupt, "in", eilseq)},
      {"a folder that can't be created",
       [](Karte& t) { t.dfs.ordner_scheitert(t.backup / "DCIM", std::errc::read_only_file_system); },
       mit("Couldn't create the folder", "DCIM/100", &Karte::backup, "in", "Read-only file system")},
      {"destination fails mid-write",
       [](Karte& t) { t.dfs.schreiben_scheitert(t.haupt / "DCIM/100/A001.MOV", 1); },
       mit("Couldn't write", "DCIM/100/A001.MOV", &Karte::haupt, "to", "No space left on device")},
      {"copy can't be flushed to the medium",
       [](Karte& t) { t.dfs.flush_scheitert(t.backup / "DCIM/100/A002.MOV"); },
       mit("Couldn't flush", "DCIM/100/A002.MOV", &Karte::backup, "on", "Input/output error")},
      {"source read error",
       [](Karte& t) { t.dfs.lesen_scheitert(t.quelle / "DCIM/100/A001.MOV", 0); },
       [](Karte&) { return std::string("Couldn't read DCIM/100/A001.MOV from the card: Input/output error"); }},
      {"copy differs on read-back",
       [](Karte& t) { t.dfs.verfaelschen(t.backup / "DCIM/100/A002.MOV"); },
       [](Karte& t) { return "Checksum mismatch: " + (t.backup / "DCIM/100/A002.MOV").string(); }},
      {"copy unreadable on read-back",
       [](Karte& t) { t.dfs.lesen_scheitert(t.haupt / "B.XML", 0); },
       mit("Couldn't read back", "B.XML", &Karte::haupt, "from", "Input/output error")},
      {"writer thread dies",
       [](Karte& t) { t.dfs.werfen(t.backup / "B.XML"); },
       [](Karte&) { return std::string("Writer thread crashed"); }},
      {"read-back thread dies",
       [](Karte& t) { t.dfs.werfen(t.haupt / "B.XML", true); },
       mit("Couldn't read back", "B.XML", &Karte::haupt, "from", "verify thread crashed")},
      {"file changes during its copy",
       [](Karte& t) {
         auto p = t.quelle / "DCIM/100/A001.MOV";
         t.dfs.nach_lesen(p, 0, [p] { std::ofstream(p, std::ios::app) << "more"; });
       },
       veraendert("DCIM/100/A001.MOV")},
      // Size and modification time alone can't tell these: the change time
      // and the file's identity can.
      {"file rewritten after its first block was read, its time set back",
       [](Karte& t) {
         auto p = t.quelle / "DCIM/100/A001.MOV";
         t.dfs.nach_lesen(p, 0, [p] { heimlich_umschreiben(p); }, true);
       },
       veraendert("DCIM/100/A001.MOV")},
      {"file rewritten after its whole read, its time set back",
       [](Karte& t) {
         auto p = t.quelle / "DCIM/100/A002.MOV";
         t.dfs.nach_lesen(p, 0, [p] { heimlich_umschreiben(p); }, true);
       },
       veraendert("DCIM/100/A002.MOV")},
      {"file replaced by another of the same size and time after its read",
       [](Karte& t) {
         auto p = t.quelle / "B.XML";
         t.dfs.nach_lesen(p, 0, [p] { heimlich_ersetzen(p); }, true);
       },
       veraendert("B.XML")},
  };
  for (auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    Karte t;
    fall.einrichten(t);
    auto k = t.kopieren();
    ASSERT_FALSE(k);
    const std::string& text = k.error();
    EXPECT_EQ(text, fall.text(t));
    // A tile's one line: never a path with the system's reason bare after
    // it, and each card folder named at most once.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_FALSE(text.starts_with('/') && text.find(": ") != std::string::npos) << text;
    for (const fs::path& ordner : {t.haupt, t.backup}) {
      const std::string o = ordner.string();
      const auto erst = text.find(o);
      EXPECT_TRUE(erst == std::string::npos || text.find(o, erst + 1) == std::string::npos) << o;
    }
    // Only files before the failure in card order were reported verified, never the one that failed.
    const std::vector<std::string> reihe{"B.XML", "DCIM/100/A001.MOV", "DCIM/100/A002.MOV", "empty.txt"};
    ASSERT_LT(t.verifiziert.size(), reihe.size());
    EXPECT_TRUE(std::equal(t.verifiziert.begin(), t.verifiziert.end(), reihe.begin()));
    for (const auto& p : t.verifiziert) EXPECT_EQ(text.find(p), std::string::npos) << p;
  }
}

// Many files in flight at once: the failure the user sees is the one of the
// earliest file in card order, whichever failed first in time, and a file
// counts as copied only once its read-back matched.
TEST_F(OffloadTest, TheEarliestFileInCardOrderDecidesWhileLaterFilesAreInFlight) {
  for (int i = 0; i < 40; ++i) tmp.datei(fmt::format("card/SEQ/F{:03}.DNG", i), std::string(5000 + i, 'a' + i % 26));
  struct Fall {
    const char* name;
    std::function<void(Karte&)> einrichten;
    std::function<std::string(Karte&)> text;
  };
  std::vector<Fall> faelle{
      {"mismatch before a later write failure",
       [](Karte& t) {
         t.dfs.verfaelschen(t.backup / "SEQ/F003.DNG");
         t.dfs.schreiben_scheitert(t.haupt / "SEQ/F030.DNG", 0);
       },
       [](Karte& t) { return "Checksum mismatch: " + (t.backup / "SEQ/F003.DNG").string(); }},
      {"flush failure before a later read error",
       [](Karte& t) {
         t.dfs.flush_scheitert(t.haupt / "SEQ/F010.DNG");
         t.dfs.lesen_scheitert(t.quelle / "SEQ/F011.DNG", 0);
       },
       [](Karte& t) { return "Couldn't flush SEQ/F010.DNG on " + t.haupt.string() + ": Input/output error"; }},
      {"unreadable copy before a later existing target",
       [](Karte& t) {
         t.dfs.lesen_scheitert(t.backup / "SEQ/F020.DNG", 0);
         t.tmp.datei("main/Ann_Card 01/SEQ/F021.DNG", "x");
       },
       [](Karte& t) { return "Couldn't read back SEQ/F020.DNG from " + t.backup.string() + ": Input/output error"; }},
  };
  for (auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    Karte t;
    for (int i = 0; i < 40; ++i) t.tmp.datei(fmt::format("card/SEQ/F{:03}.DNG", i), std::string(5000 + i, 'a' + i % 26));
    fall.einrichten(t);
    auto k = t.kopieren();
    ASSERT_FALSE(k);
    EXPECT_EQ(k.error(), fall.text(t));
  }
  auto k = kopieren();
  ASSERT_TRUE(k) << k.error();
  ASSERT_EQ(k->dateien.size(), 44u);
  for (std::size_t i = 0; i + 1 < k->dateien.size(); ++i)
    EXPECT_TRUE(pfad_kleiner(k->dateien[i].pfad, k->dateien[i + 1].pfad)) << k->dateien[i].pfad;
  EXPECT_EQ(test::lesen(backup / "SEQ/F039.DNG"), std::string(5039, 'a' + 39 % 26));
}

// A drive whose reads below `ordner` may come from a cache (as a FUSE driver
// without disk rights): every file opened past the cache there says so when
// it is opened, or only when it is asked before a read to make sure the read
// reaches the medium, or it says nothing of its medium at all (a file
// implementation without those two steps).
enum class CacheAngabe { BeimOeffnen, ErstBeimLesen, Keine };

class CacheLaufwerk : public test::FehlerDateisystem {
 public:
  explicit CacheLaufwerk(fs::path ordner, CacheAngabe angabe = CacheAngabe::BeimOeffnen)
      : ordner_(std::move(ordner)), angabe_(angabe) {}
  std::expected<std::unique_ptr<LeseDatei>, std::error_code> direkt_oeffnen(const fs::path& p) override {
    auto datei = FehlerDateisystem::direkt_oeffnen(p);
    if (!datei || p.lexically_relative(ordner_).begin()->string() == "..") return datei;
    if (angabe_ == CacheAngabe::Keine) return std::make_unique<OhneAngabe>(std::move(*datei));
    return std::make_unique<AusCache>(std::move(*datei), angabe_ == CacheAngabe::ErstBeimLesen);
  }

 private:
  struct OhneAngabe : LeseDatei {
    explicit OhneAngabe(std::unique_ptr<LeseDatei> d) : echt(std::move(d)) {}
    std::expected<std::size_t, std::error_code> lesen(std::span<std::byte> b) override { return echt->lesen(b); }
    std::expected<void, std::error_code> springen(std::uint64_t o) override { return echt->springen(o); }
    std::expected<std::uint64_t, std::error_code> groesse() override { return echt->groesse(); }
    std::expected<Dateistatus, std::error_code> status() override { return echt->status(); }
    std::unique_ptr<LeseDatei> echt;
  };
  struct AusCache : OhneAngabe {
    AusCache(std::unique_ptr<LeseDatei> d, bool spaet) : OhneAngabe(std::move(d)), erst_beim_lesen(spaet) {}
    bool vom_medium() const override { return erst_beim_lesen; }
    bool zum_medium(bool) override { return !erst_beim_lesen; }
    bool erst_beim_lesen;
  };
  fs::path ordner_;
  CacheAngabe angabe_;
};

// A card whose inode numbers are made anew at every look, as FAT, exFAT
// and FUSE do once the kernel has dropped a file from its caches, but held
// while the file is open, as the kernel holds an open file's.
class NeuNummerierend : public test::FehlerDateisystem {
 public:
  explicit NeuNummerierend(bool behauptet_bleibend) : behauptet_(behauptet_bleibend) {}
  bool inodes_bleiben(const fs::path&) override { return behauptet_; }
  std::expected<Dateistatus, std::error_code> status(const fs::path& p) override {
    return nummeriert(p, FehlerDateisystem::status(p));
  }
  std::expected<Dateistatus, std::error_code> ziel_status(const fs::path& p) override {
    return nummeriert(p, FehlerDateisystem::ziel_status(p));
  }
  std::expected<std::unique_ptr<LeseDatei>, std::error_code> direkt_oeffnen(const fs::path& p) override {
    auto datei = FehlerDateisystem::direkt_oeffnen(p);
    if (!datei) return datei;
    std::lock_guard lock(mutex_);
    auto& [offen, nummer] = gehalten_[p];
    if (offen++ == 0) nummer = ++naechste_;
    return std::make_unique<Gehalten>(std::move(*datei), *this, p, nummer);
  }

 private:
  struct Gehalten : LeseDatei {
    Gehalten(std::unique_ptr<LeseDatei> d, NeuNummerierend& n, fs::path p, std::uint64_t nr)
        : echt(std::move(d)), besitzer(n), pfad(std::move(p)), nummer(nr) {}
    ~Gehalten() override {
      std::lock_guard lock(besitzer.mutex_);
      --besitzer.gehalten_[pfad].first;
    }
    std::expected<std::size_t, std::error_code> lesen(std::span<std::byte> b) override { return echt->lesen(b); }
    std::expected<void, std::error_code> springen(std::uint64_t o) override { return echt->springen(o); }
    std::expected<std::uint64_t, std::error_code> groesse() override { return echt->groesse(); }
    std::expected<Dateistatus, std::error_code> status() override {
      auto st = echt->status();
      if (st) st->inode = nummer;
      return st;
    }
    bool vom_medium() const override { return echt->vom_medium(); }
    bool zum_medium(bool sichern) override { return echt->zum_medium(sichern); }
    std::unique_ptr<LeseDatei> echt;
    NeuNummerierend& besitzer;
    fs::path pfad;
    std::uint64_t nummer;
  };
  std::expected<Dateistatus, std::error_code> nummeriert(const fs::path& p, std::expected<Dateistatus, std::error_code> st) {
    if (!st || st->art != fs::file_type::regular) return st;
    std::lock_guard lock(mutex_);
    auto it = gehalten_.find(p);
    st->inode = it != gehalten_.end() && it->second.first > 0 ? it->second.second : ++naechste_;
    return st;
  }
  bool behauptet_;
  std::mutex mutex_;
  std::map<fs::path, std::pair<int, std::uint64_t>> gehalten_;  // open handles, their number
  std::uint64_t naechste_ = 1000;
};

// Where numbers change with every look, the copy compares them only while
// it holds the file open; a file system that says it keeps them is held to
// its word.
TEST_F(OffloadTest, InodeNumbersCountOnlyWhereTheyStay) {
  {
    NeuNummerierend karte(false);
    auto k = karte_kopieren(quelle, haupt, {backup}, algos, {}, false, f, karte);
    ASSERT_TRUE(k) << k.error();
    EXPECT_EQ(k->anzahl, 4u);
  }
  {
    Karte t;
    NeuNummerierend karte(true);
    auto k = karte_kopieren(t.quelle, t.haupt, {t.backup}, algos, {}, false, f, karte);
    ASSERT_FALSE(k);
    EXPECT_EQ(k.error(), std::string("B.XML") +
                             " changed while it was copied \u2013 make sure nothing writes to the card, then try again");
  }
}

// Copies read back from a cache mark their destination, fresh and resumed,
// and only theirs, whether the file says so when it is opened, or only when
// it can't make sure before a read that the read reaches the medium, or
// doesn't say how its reads reach the medium at all.
TEST_F(OffloadTest, ACopyReadBackFromACacheMarksItsDestination) {
  for (auto angabe : {CacheAngabe::BeimOeffnen, CacheAngabe::ErstBeimLesen, CacheAngabe::Keine})
    for (bool fortsetzen : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "said: " << static_cast<int>(angabe) << ", resumed: " << fortsetzen);
      if (!fortsetzen)
        for (const auto& ziel : {haupt, backup}) {
          fs::remove_all(ziel);
          fs::create_directories(ziel);
        }
      CacheLaufwerk laufwerk(backup, angabe);
      auto k = karte_kopieren(quelle, haupt, {backup}, algos, {}, fortsetzen, f, laufwerk);
      ASSERT_TRUE(k) << k.error();
      EXPECT_EQ(k->aus_cache, (std::vector<bool>{false, true}));
    }
  auto k = karte_kopieren_fortsetzen(quelle, haupt, {backup}, algos, f, dfs);
  ASSERT_TRUE(k) << k.error();
  EXPECT_EQ(k->aus_cache, (std::vector<bool>{false, false}));
}

// A resume that finds a second name (a hard link) for a copy it is still
// writing: the second name is opened only once that copy is verified, so it
// is refused rather than written through over the first.
TEST_F(OffloadTest, ASecondNameOfACopyInFlightIsNeverWrittenThrough) {
  Karte t;
  t.tmp.datei("backup/Ann_Card 01/DCIM/100/A001.MOV", "part");
  fs::create_hard_link(t.backup / "DCIM/100/A001.MOV", t.backup / "DCIM/100/A002.MOV");
  auto k = t.kopieren(true);
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error(), (t.backup / "DCIM/100/A002.MOV").string() + " is the same file as " +
                           (t.backup / "DCIM/100/A001.MOV").string() +
                           ", copied and verified already – the destination doesn't tell the two names apart");
  EXPECT_TRUE(test::lesen(t.backup / "DCIM/100/A001.MOV") == std::string(mib8 + 100, 'a'))
      << "the first copy was written through its second name";
}

TEST_F(OffloadTest, FreeSpaceCountsWholeBlocksAndNamesTheNearestFolder) {
  // 4 files need 2049+1+1+0 blocks of 4096 bytes, far more than their bytes.
  const std::uint64_t bedarf = (mib8 / 4096 + 1 + 1 + 1) * 4096;
  dfs.platz_setzen(Speicherplatz{bedarf, 4096});
  ASSERT_TRUE(kopieren()) << "equal passes";

  Karte t;
  fs::remove_all(t.tmp / "main");
  t.dfs.platz_setzen(Speicherplatz{bedarf - 1, 4096});
  auto k = t.kopieren();
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error(), "Not enough space on " + t.tmp.pfad().string() + " (8.4 MB free, 8.4 MB needed)");
  EXPECT_FALSE(fs::exists(t.tmp / "main"));
}

// The check before a new card's folders are made counts what the copy will
// take: the walk's files and the listed ones it leaves out, less the skip set.
TEST_F(OffloadTest, TheSpaceCheckBeforeTheCopyCountsWhatTheCopyTakes) {
  const std::uint64_t bedarf = (mib8 / 4096 + 1 + 1 + 1) * 4096;
  struct Fall {
    const char* name;
    std::uint64_t frei;
    Pfadmenge auslassen;
    std::vector<fs::path> dazu;
    bool passt;
  };
  const std::vector<Fall> faelle = {
      {"the card", bedarf, {}, {}, true},
      {"one byte short", bedarf - 1, {}, {}, false},
      {"a listed hidden file takes its block", bedarf, {}, {".DS_Store"}, false},
      {"and fits with it", bedarf + 4096, {}, {".DS_Store"}, true},
      {"a skipped file takes none", bedarf - 4096, Pfadmenge{"B.XML"}, {}, true},
  };
  // Walked by the check, or as the card flow's one walk listed it.
  const Dateiliste liste = dateiliste_lesen(dfs, quelle);
  ASSERT_TRUE(liste.vollstaendig);
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    dfs.platz_setzen(Speicherplatz{fall.frei, 4096});
    auto fehler = karte_vorab_pruefen(quelle, fall.auslassen, {haupt, backup}, dfs, fall.dazu);
    EXPECT_EQ(!fehler, fall.passt) << fehler.value_or("");
    auto mit_liste = karte_vorab_pruefen(quelle, liste, fall.auslassen, {haupt, backup}, dfs, fall.dazu);
    EXPECT_EQ(mit_liste, fehler);
  }
}

// A list that doesn't stand for the whole card is not trusted: the check
// walks the card and answers as it does without a list.
TEST_F(OffloadTest, TheCheckBeforeTheCopyWalksAgainWhereTheSharedListFallsShort) {
  dfs.platz_setzen(Speicherplatz{0, 4096});
  tmp.datei("other/SMALL.MOV", std::string(100, 'x'));
  const Dateiliste andere = dateiliste_lesen(dfs, tmp / "other");
  ASSERT_TRUE(andere.vollstaendig);
  const auto gewalkt = karte_vorab_pruefen(quelle, {}, {haupt}, dfs);
  ASSERT_TRUE(gewalkt);
  EXPECT_TRUE(gewalkt->starts_with("Not enough space on ")) << *gewalkt;
  EXPECT_EQ(karte_vorab_pruefen(quelle, andere, {}, {haupt}, dfs), gewalkt) << "a list of another folder";

  dfs.auflisten_scheitert(quelle / "DCIM/100");
  const Dateiliste halb = dateiliste_lesen(dfs, quelle);
  EXPECT_FALSE(halb.vollstaendig);
  EXPECT_EQ(karte_vorab_pruefen(quelle, halb, {}, {haupt}, dfs),
            "Couldn't read " + (quelle / "DCIM/100").string() +
                " (Input/output error) – check the card and the reader, then try again")
      << "a folder the walk couldn't list";
}

// A card in a reader is copied as its one walk listed it: a file that turns
// up after the walk is no part of it. A list of another folder stands for
// nothing here, and the copy walks the card itself.
TEST_F(OffloadTest, TheCopyTakesTheCardAsItsWalkListedIt) {
  const Dateiliste karte = dateiliste_lesen(dfs, quelle);
  ASSERT_TRUE(karte.vollstaendig);
  tmp.datei("card/DCIM/100/A003.MOV", "came later");
  auto kopie = karte_kopieren(quelle, haupt, {backup}, algos, {}, false, f, dfs, {}, {}, {}, &karte);
  ASSERT_TRUE(kopie) << kopie.error();
  EXPECT_EQ(kopie->anzahl, 4u);
  EXPECT_FALSE(fs::exists(haupt / "DCIM/100/A003.MOV"));
  EXPECT_EQ(test::lesen(backup / "DCIM/100/A002.MOV"), "second clip");

  const fs::path haupt2 = tmp / "main/Ann_Card 02", backup2 = tmp / "backup/Ann_Card 02";
  fs::create_directories(haupt2);
  fs::create_directories(backup2);
  tmp.datei("other/SMALL.MOV", "x");
  const Dateiliste andere = dateiliste_lesen(dfs, tmp / "other");
  kopie = karte_kopieren(quelle, haupt2, {backup2}, algos, {}, false, f, dfs, {}, {}, {}, &andere);
  ASSERT_TRUE(kopie) << kopie.error();
  EXPECT_EQ(kopie->anzahl, 5u) << "a list of another folder is left aside";
  EXPECT_EQ(test::lesen(haupt2 / "DCIM/100/A003.MOV"), "came later");
  EXPECT_FALSE(fs::exists(haupt2 / "SMALL.MOV"));
}

// What the walk saw is what the copy must read: a file written to since is
// not copied as the card's, where before the copy took it as it had become.
TEST_F(OffloadTest, AFileChangedSinceTheWalkFailsTheCopy) {
  const Dateiliste karte = dateiliste_lesen(dfs, quelle);
  tmp.datei("card/DCIM/100/A002.MOV", "second clip, longer now");
  auto kopie = karte_kopieren(quelle, haupt, {backup}, algos, {}, false, f, dfs, {}, {}, {}, &karte);
  ASSERT_FALSE(kopie);
  EXPECT_EQ(kopie.error(), std::string("DCIM/100/A002.MOV") +
                               " changed while it was copied \u2013 make sure nothing writes to the card, then try again");
}

TEST_F(OffloadTest, ResumeRewritesOnlyTheUnfinished) {
  ASSERT_TRUE(kopieren());
  // An interrupted run: one copy cut short, one the right size but wrong,
  // one missing on the backup only.
  fs::resize_file(haupt / "DCIM/100/A001.MOV", 10);
  { std::fstream(backup / "B.XML", std::ios::in | std::ios::out | std::ios::binary) << "META"; }
  fs::remove(backup / "empty.txt");
  auto inode = [](const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return std::pair{st.st_ino, st.st_mtim.tv_nsec + st.st_mtim.tv_sec * 1'000'000'000LL};
  };
  auto a002_haupt = inode(haupt / "DCIM/100/A002.MOV");
  auto a002_backup = inode(backup / "DCIM/100/A002.MOV");
  app.ereignisse.clear();
  fortschritt.letzte_meldung = Uhr::now() - std::chrono::seconds(1);

  auto k = kopieren(true);
  ASSERT_TRUE(k) << k.error();
  EXPECT_EQ(k->dateien.size(), 4u);
  // Every file once, the one written again after the rest as well.
  std::ranges::sort(verifiziert);
  EXPECT_EQ(verifiziert, (std::vector<std::string>{"B.XML", "DCIM/100/A001.MOV", "DCIM/100/A002.MOV", "empty.txt"}));
  for (auto& d : k->dateien) {
    EXPECT_EQ(test::lesen(haupt / d.pfad), test::lesen(quelle / d.pfad)) << d.pfad;
    EXPECT_EQ(test::lesen(backup / d.pfad), test::lesen(quelle / d.pfad)) << d.pfad;
  }
  EXPECT_EQ(inode(haupt / "DCIM/100/A002.MOV"), a002_haupt);
  EXPECT_EQ(inode(backup / "DCIM/100/A002.MOV"), a002_backup);
  // Three copies written again, each only where it was unfinished; nothing
  // else opened for writing.
  EXPECT_EQ(dfs.schreib_oeffnungen(), 2 * 4 + 3);
}

// A resume's space check counts only what it writes: neither the complete
// copies it reads back nor the room of the half copies it empties first.
TEST_F(OffloadTest, TheResumesSpaceCheckCreditsWhatIsAlreadyThere) {
  ASSERT_TRUE(kopieren());
  // Cut off after 6 MiB of the large clip on both drives.
  for (const auto& ziel : {haupt, backup}) fs::resize_file(ziel / "DCIM/100/A001.MOV", 6 << 20);
  const std::uint64_t bedarf = (mib8 / 4096 + 1 - (6 << 20) / 4096) * 4096;
  dfs.platz_setzen(Speicherplatz{bedarf - 1, 4096});
  auto knapp = kopieren(true);
  ASSERT_FALSE(knapp);
  EXPECT_EQ(knapp.error(), "Not enough space on " + haupt.string() + " (2.1 MB free, 2.1 MB needed)");
  dfs.platz_setzen(Speicherplatz{bedarf, 4096});
  auto k = kopieren(true);
  ASSERT_TRUE(k) << k.error();
  for (const auto& ziel : {haupt, backup})
    EXPECT_EQ(test::lesen(ziel / "DCIM/100/A001.MOV"), test::lesen(quelle / "DCIM/100/A001.MOV"));
}

// A card folder made anew after the run was cut off (the half copy deleted,
// the drive's file system lost): every file is written there, while the
// other drive's complete copies are only read back.
TEST_F(OffloadTest, AResumeFillsACardFolderMadeAnewAndOnlyReadsTheOthersBack) {
  ASSERT_TRUE(kopieren());
  fs::remove_all(backup);
  fs::create_directories(backup);
  std::map<fs::path, fs::file_time_type> vorher;
  for (const auto& e : fs::recursive_directory_iterator(haupt))
    if (e.is_regular_file()) vorher[e.path()] = e.last_write_time();
  const int geoeffnet = dfs.schreib_oeffnungen();

  auto k = kopieren(true);
  ASSERT_TRUE(k) << k.error();
  EXPECT_EQ(k->dateien.size(), 4u);
  // Every file once, the one written again after the rest as well.
  std::ranges::sort(verifiziert);
  EXPECT_EQ(verifiziert, (std::vector<std::string>{"B.XML", "DCIM/100/A001.MOV", "DCIM/100/A002.MOV", "empty.txt"}));
  for (auto& d : k->dateien) EXPECT_EQ(test::lesen(backup / d.pfad), test::lesen(quelle / d.pfad)) << d.pfad;
  EXPECT_EQ(dfs.schreib_oeffnungen() - geoeffnet, 4) << "only the backup's copies are written";
  for (const auto& [pfad, zeit] : vorher) EXPECT_EQ(fs::last_write_time(pfad), zeit) << pfad;
}

// A stop asked while the large clip is read, written or read back ends the
// copy there: it and everything after it go unverified, its copy is left as
// far as it got, and a resume then ends with every copy whole.
TEST(KarteKopierenAnhalten, AStopEndsTheCopyAtTheNextBlockAndAResumeFinishesIt) {
  struct Fall {
    const char* name;
    bool erst_ganz;  // the card was copied whole before, the stopped run is a resume
    std::function<void(Karte&, std::stop_source&)> anhalten;
    bool halb;  // the main drive's copy of the large clip is left short, if begun
  };
  const fs::path gross = "DCIM/100/A001.MOV";
  const std::vector<Fall> faelle{
      {"while the source is read", false,
       [&](Karte& k, std::stop_source& s) { k.dfs.nach_lesen(k.quelle / gross, 0, [&s] { s.request_stop(); }, true); },
       true},
      {"once the first block is written", false,
       [&](Karte& k, std::stop_source& s) { k.dfs.nach_schreiben(k.haupt / gross, 0, [&s] { s.request_stop(); }); },
       true},
      {"while a resume reads a copy back", true,
       [&](Karte& k, std::stop_source& s) { k.dfs.nach_lesen(k.haupt / gross, 0, [&s] { s.request_stop(); }, true); },
       false},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    Karte k;
    if (fall.erst_ganz) {
      ASSERT_TRUE(k.kopieren());
    }
    std::stop_source halt;
    fall.anhalten(k, halt);
    auto angehalten = k.kopieren(fall.erst_ganz, {}, halt.get_token());
    ASSERT_FALSE(angehalten);
    EXPECT_EQ(angehalten.error(), kopie_angehalten);
    EXPECT_TRUE(k.verifiziert.empty() || k.verifiziert == std::vector<std::string>{"B.XML"}) << k.verifiziert.size();
    // Read ahead, the clip may be stopped before its copy is begun.
    if (fall.halb && fs::exists(k.haupt / gross)) {
      EXPECT_LT(fs::file_size(k.haupt / gross), fs::file_size(k.quelle / gross));
    }

    k.dfs.nach_lesen(k.quelle / gross, -1, nullptr);
    k.dfs.nach_lesen(k.haupt / gross, -1, nullptr);
    k.dfs.nach_schreiben(k.haupt / gross, -1, nullptr);
    auto weiter = k.kopieren(true);
    ASSERT_TRUE(weiter) << weiter.error();
    EXPECT_EQ(k.verifiziert.size(), 4u);
    for (const auto& d : weiter->dateien)
      for (const auto& ziel : {k.haupt, k.backup}) EXPECT_EQ(test::lesen(ziel / d.pfad), test::lesen(k.quelle / d.pfad));
  }
}

TEST_F(OffloadTest, ResumeWithUnreadableSourceNamesTheSource) {
  ASSERT_TRUE(kopieren());
  dfs.lesen_scheitert(quelle / "B.XML", 0);
  auto k = karte_kopieren_fortsetzen(quelle, haupt, {backup}, algos, f, dfs);
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error(), "Couldn't read B.XML from the card: Input/output error");
}

// Files the walk leaves out but the card's own ASC MHL lists come after the
// card's files, each once; names that are no regular file there, and files
// the skip set names, are left out.
TEST_F(OffloadTest, ListedFilesTheWalkLeavesOutComeAfterTheCard) {
  tmp.datei("card/.hidden/a.bin", std::string(mib8 + 1, 'h'));
  tmp.datei("card/.skip", "s");
  fs::create_symlink(quelle / "B.XML", quelle / ".link");
  const std::vector<fs::path> dazu{".hidden/a.bin", ".DS_Store", "B.XML", ".hidden/a.bin", ".missing", ".link",
                                   "DCIM", ".skip"};
  auto k = karte_kopieren(quelle, haupt, {backup}, algos, Pfadmenge{".skip"}, false, f, dfs, dazu);
  ASSERT_TRUE(k) << k.error();
  std::vector<std::string> pfade;
  for (const auto& d : k->dateien) pfade.push_back(d.pfad);
  EXPECT_EQ(pfade, (std::vector<std::string>{"B.XML", "DCIM/100/A001.MOV", "DCIM/100/A002.MOV", "empty.txt",
                                             ".hidden/a.bin", ".DS_Store"}));
  EXPECT_EQ(k->anzahl, 6u);
  for (const auto& ziel : {haupt, backup}) {
    EXPECT_EQ(test::lesen(ziel / ".hidden/a.bin"), std::string(mib8 + 1, 'h'));
    EXPECT_EQ(test::lesen(ziel / ".DS_Store"), "hidden");
    EXPECT_FALSE(fs::exists(ziel / ".link"));
    EXPECT_FALSE(fs::exists(ziel / ".skip"));
  }
}

TEST_F(OffloadTest, UnreadableCardFailsWithTheWalkText) {
  auto k = karte_kopieren(tmp / "missing", haupt, {}, algos, {}, false, f, dfs);
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error(), "Couldn't read " + (tmp / "missing").string() +
                           " (No such file or directory) – check the card and the reader, then try again");
}

TEST_F(OffloadTest, AFolderBelowTheRootThatCantBeListedNamesThatFolder) {
  dfs.auflisten_scheitert(quelle / "DCIM/100");
  auto k = kopieren();
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error(), "Couldn't read " + (quelle / "DCIM/100").string() +
                           " (Input/output error) – check the card and the reader, then try again");
  EXPECT_TRUE(fs::is_empty(haupt)) << "nothing is copied from a card that can't be read whole";
}

TEST_F(OffloadTest, ANameThatIsNotUtf8ReachesTheCardEventReadably) {
  const std::string name = "A\xff\xfe.MOV";
  tmp.datei("card/DCIM/100/" + name, "clip");
  dfs.schreiben_scheitert(haupt / "DCIM/100" / name, 0);
  auto k = kopieren();
  ASSERT_FALSE(k);
  const std::string haupt_text = "Couldn't write DCIM/100/A\uFFFD\uFFFD.MOV to " + haupt.string();
  EXPECT_EQ(k.error(), haupt_text + ": No space left on device");

  karte_melden(app, fortschritt.kopf, Kachelzustand::error, k.error(), 0.0);
  std::string json;
  ASSERT_NO_THROW(json = app.ereignisse.back().second.dump());
  EXPECT_NE(json.find("\"message\":\"" + haupt_text + ": No space left on device\""), std::string::npos) << json;
}

TEST(KopieVergleichen, TheFastHashFirstThenEachChecksumInOrder) {
  Kopierergebnis soll{7, {{Pruefsumme::Md5, "aa"}, {Pruefsumme::Sha1, "bb"}}, 10};
  struct Fall {
    const char* name;
    Pruefergebnis ist;
    std::optional<std::string> text;
  };
  const Fall faelle[] = {
      {"all agree", {7, {{Pruefsumme::Md5, "aa"}, {Pruefsumme::Sha1, "bb"}}, 10}, std::nullopt},
      {"fast hash differs", {8, {{Pruefsumme::Md5, "aa"}, {Pruefsumme::Sha1, "bb"}}, 10}, "Checksum mismatch: /b/x"},
      {"second checksum differs", {7, {{Pruefsumme::Md5, "aa"}, {Pruefsumme::Sha1, "bc"}}, 10}, "SHA-1 mismatch: /b/x"},
      {"first of both differs", {7, {{Pruefsumme::Md5, "ab"}, {Pruefsumme::Sha1, "bc"}}, 10}, "MD5 mismatch: /b/x"},
      {"checksum missing", {7, {{Pruefsumme::Md5, "aa"}}, 10}, "SHA-1 mismatch: /b/x"},
  };
  for (const auto& f : faelle) EXPECT_EQ(kopie_vergleichen(soll, f.ist, "/b/x"), f.text) << f.name;
  EXPECT_EQ(kopie_vergleichen(soll, faelle[1].ist, "/b/\xff"), "Checksum mismatch: /b/\uFFFD");
}

}  // namespace
}  // namespace ovrel
