/*
 * Tests the Dateisystem returned by system_dateisystem() on real files in a fresh temporary folder
 * per test. Covered are exclusive creation, piecewise writes, all-or-nothing new records and the
 * removal of their leftovers, truncating writes, replacement through a temporary file, renames
 * that never replace, listing, private folders, status with and without following links, in-use
 * marks, and whether a read file reports reaching its medium. SchrittFehler wraps the real file
 * system through DateisystemHuelle: it fails one named step and records each step it sees, so the
 * test can check that neu_schreiben leaves either a whole record or nothing.
 */
#include "platform/dateien.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dateisystem_huelle.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using test::lesen;

// The real file system in a fresh folder.
class DateisystemTest : public ::testing::Test {
 protected:
  test::TempOrdner tmp;
  // A reference to the shared real file system; only tmp is new for each test.
  Dateisystem& a = system_dateisystem();
};

TEST_F(DateisystemTest, NewFilesAreCreatedExclusively) {
  const fs::path datei = tmp / "0001_x.mhl";
  ASSERT_TRUE(a.neu_schreiben(datei, "first"));
  EXPECT_EQ(lesen(datei), "first");
  auto zweites = a.neu_schreiben(datei, "second");
  ASSERT_FALSE(zweites);
  EXPECT_EQ(zweites.error().message(), "File exists");
  EXPECT_EQ(lesen(datei), "first");

  // A dangling link of that name is not followed.
  fs::create_symlink(tmp / "target", tmp / "link");
  // The link points at a missing "target". Creation fails with file_exists instead of creating the
  // target through the link.
  EXPECT_EQ(a.neu_schreiben(tmp / "link", "x").error(), std::errc::file_exists);
  EXPECT_FALSE(fs::exists(tmp / "target"));

  // A missing parent folder is not created; the call fails with ENOENT.
  auto kein_ordner = a.neu_schreiben(tmp / "missing" / "x", "x");
  ASSERT_FALSE(kein_ordner);
  EXPECT_EQ(kein_ordner.error().message(), "No such file or directory");
}

// A large file in pieces, small ones gathered and large ones as they are,
// lands byte for byte; an existing name stays untouched, as with neu_schreiben.
TEST_F(DateisystemTest, NewFilesWrittenInPiecesAreTheJoinedPieces) {
  // 700 << 10 is 716800 bytes and 200 << 10 is 204800, so some pieces are large and thousands are
  // tiny.
  const std::string gross(700 << 10, 'g');
  const std::string mittel(200 << 10, 'm');
  // The empty piece must add nothing; ganz, built by plain concatenation, is the expected file.
  std::vector<std::string_view> stuecke{"{", mittel, ",", mittel, gross, "", "}"};
  // Odd i gives "ab", even i gives ",\n    ", so 3000 short pieces alternate.
  for (int i = 0; i < 3000; ++i) stuecke.push_back(i % 2 ? "ab" : ",\n    ");
  std::string ganz;
  for (std::string_view s : stuecke) ganz += s;
  const fs::path datei = tmp / "log.json.tmp.1";
  ASSERT_TRUE(a.neu_schreiben_stueckweise(datei, stuecke));
  EXPECT_EQ(lesen(datei), ganz);
  auto zweites = a.neu_schreiben_stueckweise(datei, std::vector<std::string_view>{"x"});
  ASSERT_FALSE(zweites);
  EXPECT_EQ(zweites.error(), std::errc::file_exists);
  EXPECT_EQ(lesen(datei), ganz);
  // An empty list of pieces still creates the file, with no content.
  ASSERT_TRUE(a.neu_schreiben_stueckweise(tmp / "leer", {}));
  EXPECT_EQ(lesen(tmp / "leer"), "");
}

// A new record is written beside its name and put in place whole: a step
// that fails leaves no file of that name and no temporary file, and the
// steps a wrapper sees are the temporary file's write and flush, the rename
// that never replaces, and the folder's flush.
class SchrittFehler : public DateisystemHuelle {
 public:
  // schritt_ names the step to fail; an empty name fails none.
  explicit SchrittFehler(std::string schritt) : DateisystemHuelle(system_dateisystem()), schritt_(std::move(schritt)) {}
  // Each step in call order, with the file name where one is involved.
  std::vector<std::string> gesehen;

  std::expected<std::unique_ptr<SchreibDatei>, std::error_code> schreiben_oeffnen(const fs::path& p,
                                                                                  Anlegen art) override {
    // The recorded name is that of the file actually opened, which for neu_schreiben is the
    // temporary one.
    gesehen.push_back("oeffnen " + p.filename().string());
    // Fails before the real file system is touched, so nothing is created.
    if (schritt_ == "oeffnen") return std::unexpected(std::make_error_code(std::errc::no_space_on_device));
    auto datei = innen().schreiben_oeffnen(p, art);
    if (!datei) return datei;
    // Wraps the real file so that its writes and flushes are recorded and can fail too.
    return std::make_unique<Datei>(std::move(*datei), *this);
  }
  std::expected<void, std::error_code> umbenennen_ohne_ersetzen(const fs::path& v, const fs::path& n) override {
    // Records the destination name, which is the record's final name.
    gesehen.push_back("umbenennen " + n.filename().string());
    if (schritt_ == "umbenennen") return std::unexpected(std::make_error_code(std::errc::permission_denied));
    return innen().umbenennen_ohne_ersetzen(v, n);
  }
  std::expected<void, std::error_code> ordner_sichern(const fs::path& o) override {
    gesehen.push_back("ordner_sichern");
    if (schritt_ == "ordner_sichern") return std::unexpected(std::make_error_code(std::errc::io_error));
    return innen().ordner_sichern(o);
  }

 private:
  // The write file handed out by the wrapper; it forwards to the real one and reports each call to
  // the owning SchrittFehler.
  class Datei : public SchreibDatei {
   public:
    Datei(std::unique_ptr<SchreibDatei> echt, SchrittFehler& fs) : echt_(std::move(echt)), fs_(fs) {}
    std::expected<void, std::error_code> schreiben(std::span<const std::byte> d) override {
      fs_.gesehen.push_back("schreiben");
      if (fs_.schritt_ == "schreiben") {
        (void)echt_->schreiben(d.first(d.size() / 2));
        return std::unexpected(std::make_error_code(std::errc::no_space_on_device));
      }
      return echt_->schreiben(d);
    }
    std::expected<void, std::error_code> abschliessen() override {
      fs_.gesehen.push_back("abschliessen");
      if (fs_.schritt_ == "abschliessen") return std::unexpected(std::make_error_code(std::errc::io_error));
      return echt_->abschliessen();
    }
    // Passed through without recording, so it never appears in gesehen.
    std::expected<void, std::error_code> bereich_sichern(std::uint64_t v, std::uint64_t l) override {
      return echt_->bereich_sichern(v, l);
    }

   private:
    std::unique_ptr<SchreibDatei> echt_;
    SchrittFehler& fs_;
  };
  std::string schritt_;
};

TEST_F(DateisystemTest, ANewRecordIsWholeOrAbsentWhicheverStepFails) {
  // 300 << 10 is 307200 bytes.
  const std::string inhalt(300 << 10, 'x');
  // The empty step is the run in which nothing fails.
  for (std::string schritt : {"", "oeffnen", "schreiben", "abschliessen", "umbenennen", "ordner_sichern"}) {
    SCOPED_TRACE(schritt);
    test::TempOrdner ordner;
    const fs::path datei = ordner / "Card 01 certificate.html";
    SchrittFehler fs(schritt);
    auto ok = fs.neu_schreiben(datei, inhalt);
    EXPECT_EQ(ok.has_value(), schritt.empty());
    std::vector<std::string> namen;
    for (const auto& e : fs::directory_iterator(ordner.pfad())) namen.push_back(e.path().filename().string());
    // A failed folder flush comes after the rename, so the record is already in place and
    // complete, although the call returns an error.
    if (schritt.empty() || schritt == "ordner_sichern") {
      // Once renamed, the record is whole; only its folder's flush failed.
      EXPECT_EQ(namen, std::vector<std::string>{datei.filename().string()});
      EXPECT_EQ(lesen(datei), inhalt);
    } else {
      // Every earlier failure must leave the folder empty: no record and no temporary file.
      EXPECT_TRUE(namen.empty()) << namen.front();
    }
    if (schritt.empty()) {
      // Five steps when nothing fails: open, a single write, abschliessen, rename and folder
      // flush. So the whole 300 KiB goes in one schreiben call.
      ASSERT_EQ(fs.gesehen.size(), 5u);
      EXPECT_TRUE(ist_neu_temp_name(fs.gesehen[0].substr(std::string("oeffnen ").size()))) << fs.gesehen[0];
      EXPECT_EQ(std::vector<std::string>(fs.gesehen.begin() + 1, fs.gesehen.end()),
                (std::vector<std::string>{"schreiben", "abschliessen", "umbenennen Card 01 certificate.html",
                                          "ordner_sichern"}));
    }
  }
}

// Only the temporary files of new records are taken for leftovers.
TEST_F(DateisystemTest, LeftoversOfNewRecordsAreKnownByName) {
  // The accepted names are ".ovrel-neu-", digits, "-", digits. The rejected ones lack a field or
  // the dot, double the dash, trail other characters or end in a slash.
  for (const char* name : {".ovrel-neu-1234-0", ".ovrel-neu-1-99"}) EXPECT_TRUE(ist_neu_temp_name(name)) << name;
  for (const char* name : {".ovrel-neu-", ".ovrel-neu-12", ".ovrel-neu--3", ".ovrel-neu-1-", ".ovrel-neu-1-2x",
                           "ovrel-neu-1-2", "C0001.MP4", ".ovrel-neu-1-2/"})
    EXPECT_FALSE(ist_neu_temp_name(name)) << name;
  // Only the first of these names matches. The folder with a matching name must survive as well,
  // so only regular files of that form are removed.
  tmp.datei(".ovrel-neu-77-0", "half");
  tmp.datei(".ovrel-neu-x", "mine");
  tmp.datei("C0001.MP4", "clip");
  fs::create_directory(tmp / ".ovrel-neu-78-0");
  neu_temp_reste_entfernen(a, tmp.pfad());
  EXPECT_FALSE(fs::exists(tmp / ".ovrel-neu-77-0"));
  EXPECT_TRUE(fs::exists(tmp / ".ovrel-neu-x"));
  EXPECT_TRUE(fs::exists(tmp / "C0001.MP4"));
  EXPECT_TRUE(fs::is_directory(tmp / ".ovrel-neu-78-0"));
}

TEST_F(DateisystemTest, WritingCreatesOrTruncates) {
  // Writing the longer text first shows that the later, shorter write truncates rather than
  // overwrites in place.
  ASSERT_TRUE(a.schreiben(tmp / "x", "a longer text"));
  ASSERT_TRUE(a.schreiben(tmp / "x", "short"));
  EXPECT_EQ(lesen(tmp / "x"), "short");
  EXPECT_EQ(a.schreiben(tmp / "missing" / "x", "x").error(), std::errc::no_such_file_or_directory);
}

TEST_F(DateisystemTest, ReplacingGoesThroughTheTemporaryFile) {
  const fs::path ziel = tmp / "chain.xml", temp = tmp / "chain.xml.tmp";
  // Two calls in a row: the second replaces "one" with "two", and each leaves no temporary file
  // behind.
  ASSERT_TRUE(durch_temp_ersetzen(a, ziel, temp, "one"));
  ASSERT_TRUE(durch_temp_ersetzen(a, ziel, temp, "two"));
  EXPECT_EQ(lesen(ziel), "two");
  EXPECT_FALSE(fs::exists(temp));

  // A rename that fails leaves the target as it was and no temporary file.
  const fs::path ordner = tmp / "taken";
  // The target is a non-empty folder, so renaming the temporary file over it fails with EISDIR.
  tmp.datei("taken/inside", "x");
  auto r = durch_temp_ersetzen(a, ordner, temp, "three");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Is a directory");
  EXPECT_EQ(lesen(ordner / "inside"), "x");
  EXPECT_FALSE(fs::exists(temp));
}

TEST_F(DateisystemTest, RenamingNeverReplaces) {
  tmp.datei("alt", "old");
  tmp.datei("besetzt", "keep");
  // "besetzt" exists, so the rename must fail with EEXIST and keep its content.
  auto r = a.umbenennen_ohne_ersetzen(tmp / "alt", tmp / "besetzt");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "File exists");
  EXPECT_EQ(lesen(tmp / "besetzt"), "keep");
  ASSERT_TRUE(a.umbenennen_ohne_ersetzen(tmp / "alt", tmp / "frei"));
  EXPECT_EQ(lesen(tmp / "frei"), "old");
  EXPECT_FALSE(a.existiert(tmp / "alt"));

  // ersetzen, unlike umbenennen_ohne_ersetzen, does overwrite the existing name.
  ASSERT_TRUE(a.ersetzen(tmp / "frei", tmp / "besetzt"));
  EXPECT_EQ(lesen(tmp / "besetzt"), "old");
  ASSERT_TRUE(a.entfernen(tmp / "besetzt"));
  EXPECT_FALSE(a.existiert(tmp / "besetzt"));
}

TEST_F(DateisystemTest, FoldersAndReading) {
  ASSERT_TRUE(a.ordner_anlegen(tmp / "a/b/ascmhl"));
  // A second ordner_anlegen on an existing folder succeeds, and the first one creates the missing
  // parents.
  ASSERT_TRUE(a.ordner_anlegen(tmp / "a/b/ascmhl"));
  tmp.datei("a/b/ascmhl/x.mhl", "x");
  tmp.datei("a/b/ascmhl/.hidden", "");
  fs::create_directory(tmp / "a/b/ascmhl/sub");
  fs::create_symlink("x.mhl", tmp / "a/b/ascmhl/verweis");
  auto eintraege = a.eintraege(tmp / "a/b/ascmhl");
  ASSERT_TRUE(eintraege);
  std::vector<std::pair<std::string, fs::file_type>> gesehen;
  for (const auto& e : *eintraege) gesehen.emplace_back(e.name, e.art);
  // Sorted because the listing gives no order of its own.
  std::sort(gesehen.begin(), gesehen.end());
  // Hidden files are listed, and the link is reported as a link, not as the file it leads to.
  EXPECT_EQ(gesehen, (std::vector<std::pair<std::string, fs::file_type>>{
                         {".hidden", fs::file_type::regular},
                         {"sub", fs::file_type::directory},
                         {"verweis", fs::file_type::symlink},
                         {"x.mhl", fs::file_type::regular}}));
  EXPECT_EQ(a.eintraege(tmp / "none").error().message(), "No such file or directory");
  EXPECT_EQ(a.lesen(tmp / "none").error().message(), "No such file or directory");
  EXPECT_EQ(a.lesen(tmp / "none").error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(a.lesen(tmp / "a").error().message(), "Is a directory");
  // A path that passes through a regular file gives ENOTDIR.
  EXPECT_EQ(a.ordner_anlegen(tmp / "a/b/ascmhl/x.mhl/sub").error().message(), "Not a directory");
  EXPECT_EQ(*a.lesen(tmp / "a/b/ascmhl/x.mhl"), "x");
  EXPECT_TRUE(a.existiert(tmp / "a/b/ascmhl/.hidden"));
  EXPECT_TRUE(a.ordner_sichern(tmp / "a/b"));
}

TEST_F(DateisystemTest, PrivateFolderIsOwnerOnly) {
  // The new folder gets mode 0700.
  ASSERT_TRUE(a.privaten_ordner_anlegen(tmp / "daten"));
  struct stat st;
  ASSERT_EQ(::stat((tmp / "daten").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(a.privaten_ordner_anlegen(tmp / "daten")) << "an existing folder is fine";
  // An existing folder opened to 0755 is tightened back to 0700 by the next call.
  ASSERT_EQ(::chmod((tmp / "daten").c_str(), 0755), 0);
  EXPECT_TRUE(a.privaten_ordner_anlegen(tmp / "daten"));
  ASSERT_EQ(::stat((tmp / "daten").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "an existing folder open to others becomes owner-only";
  tmp.datei("datei", "x");
  EXPECT_EQ(a.privaten_ordner_anlegen(tmp / "datei").error().message(), "Not a directory");
  // A missing parent is not created.
  EXPECT_EQ(a.privaten_ordner_anlegen(tmp / "fehlt/daten").error(), std::errc::no_such_file_or_directory);
}

TEST_F(DateisystemTest, StatusOfTheEntryOrOfWhatItLeadsTo) {
  tmp.datei("datei", "12345");
  fs::create_symlink("datei", tmp / "verweis");
  fs::create_symlink("fehlt", tmp / "haengend");
  // status describes the entry itself and ziel_status what a link leads to, so a dangling link has
  // a status but no target status.
  auto st = a.status(tmp / "datei");
  ASSERT_TRUE(st);
  EXPECT_EQ(st->art, fs::file_type::regular);
  EXPECT_EQ(st->groesse, 5u);
  EXPECT_EQ(st->geaendert, fs::last_write_time(tmp / "datei"));
  EXPECT_EQ(a.status(tmp / "verweis")->art, fs::file_type::symlink);
  EXPECT_EQ(a.ziel_status(tmp / "verweis")->art, fs::file_type::regular);
  EXPECT_EQ(a.status(tmp / "haengend")->art, fs::file_type::symlink);
  EXPECT_EQ(a.ziel_status(tmp / "haengend").error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(a.status(tmp / "fehlt").error(), std::errc::no_such_file_or_directory);
  EXPECT_TRUE(ist_ordner(a, tmp.pfad()));
  EXPECT_FALSE(ist_ordner(a, tmp / "datei"));
}

// A file marked in use is left by `unbelegt_entfernen` (the mark is one
// open's own, so a second mark in the same process is refused too); once
// the mark goes, the file goes. A name that no longer leads to the file
// opened can't be marked, and links and folders are never removed.
TEST_F(DateisystemTest, AFileMarkedInUseIsNotRemoved) {
  const fs::path datei = tmp.datei("download", "halb");
  // belegen returns the mark as an owned object; the mark lasts as long as that object.
  auto belegt = a.belegen(datei);
  ASSERT_TRUE(belegt) << belegt.error().message();
  // A second mark on the same file, even from this process, is refused with EAGAIN.
  EXPECT_EQ(a.belegen(datei).error(), std::errc::resource_unavailable_try_again);
  // unbelegt_entfernen returns false for a marked file and leaves it in place.
  EXPECT_EQ(a.unbelegt_entfernen(datei), false);
  EXPECT_EQ(lesen(datei), "halb");
  // Dropping the mark object releases the mark, so the next unbelegt_entfernen returns true and
  // removes the file.
  belegt->reset();
  EXPECT_EQ(a.unbelegt_entfernen(datei), true);
  EXPECT_FALSE(fs::exists(datei));
  // Once the file is gone, both calls fail with ENOENT.
  EXPECT_EQ(a.belegen(datei).error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(a.unbelegt_entfernen(datei).error(), std::errc::no_such_file_or_directory);

  tmp.datei("ziel", "bleibt");
  fs::create_symlink(tmp / "ziel", tmp / "verweis");
  // A link and a folder give errors from both calls, and neither they nor the link's target
  // change.
  EXPECT_FALSE(a.unbelegt_entfernen(tmp / "verweis").has_value());
  EXPECT_FALSE(a.belegen(tmp / "verweis").has_value());
  fs::create_directory(tmp / "ordner");
  EXPECT_FALSE(a.unbelegt_entfernen(tmp / "ordner").has_value());
  EXPECT_TRUE(fs::is_symlink(tmp / "verweis"));
  EXPECT_TRUE(fs::is_directory(tmp / "ordner"));
  EXPECT_EQ(lesen(tmp / "ziel"), "bleibt");
}

// Only a file opened to be read from its medium says its reads reach it; a
// file read through the file cache, and any file that doesn't say, counts as
// read from a cache, so its read-back is never called verified on the medium.
TEST_F(DateisystemTest, OnlyAFileOpenedForItsMediumCountsAsReadFromIt) {
  const fs::path datei = tmp / "clip.mov";
  // 10000 bytes, so there is something to read back.
  ASSERT_TRUE(a.schreiben(datei, std::string(10000, 'x')));
  struct Fall {
    const char* name;
    std::expected<std::unique_ptr<LeseDatei>, std::error_code> datei;
    bool medium;
  };
  // Overrides only the reading members, so vom_medium and zum_medium come from LeseDatei's own
  // defaults, which must say false.
  struct Schweigsam : LeseDatei {
    std::expected<std::size_t, std::error_code> lesen(std::span<std::byte>) override { return 0; }
    std::expected<void, std::error_code> springen(std::uint64_t) override { return {}; }
    std::expected<std::uint64_t, std::error_code> groesse() override { return 0; }
  };
  Fall faelle[] = {
      {"opened past the cache", a.direkt_oeffnen(datei), true},
      {"opened through the cache", a.lesen_oeffnen(datei), false},
      {"a file that doesn't say", std::unique_ptr<LeseDatei>(std::make_unique<Schweigsam>()), false},
  };
  for (auto& f : faelle) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(f.datei);
    // For each case zum_medium gives the same answer as vom_medium, whatever its argument.
    EXPECT_EQ((*f.datei)->vom_medium(), f.medium);
    EXPECT_EQ((*f.datei)->zum_medium(false), f.medium);
    EXPECT_EQ((*f.datei)->zum_medium(true), f.medium);
  }
}

TEST(Dateisystem, FolderOfAFile) {
  // A bare file name has "." as its folder.
  EXPECT_EQ(ordner_von("config.json"), fs::path("."));
  EXPECT_EQ(ordner_von("/data/config.json"), fs::path("/data"));
}

}  // namespace
}  // namespace ovrel
