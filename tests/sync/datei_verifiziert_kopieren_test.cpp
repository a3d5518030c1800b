/*
 * Tests datei_verifiziert_kopieren, which writes through a temporary file named .ovrel-sync- plus
 * the target's name beside the target. The target is not left in place unless the copy checks out.
 * FehlerDateisystem is passed where system_dateisystem otherwise goes, to make reads, writes or
 * flushes fail, corrupt the temporary or create the target mid-copy.
 */
#include "sync/datei_verifiziert_kopieren.h"

#include <gtest/gtest.h>

#include "fehler_dateisystem.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

TEST(DateiVerifiziertKopieren, CopiesIntoNewFoldersAndLeavesNoTemporaryFile) {
  test::TempOrdner t;
  // This source is 9 MiB plus 7 bytes, not a whole number of MiB. The empty file next to it covers
  // the zero-byte case.
  auto quelle = t.datei("q/clip.mov", std::string(9 * 1024 * 1024 + 7, 'x'));
  auto leer = t.datei("q/leer");
  auto ziel = t / "z/A001/clip.mov";
  EXPECT_EQ(datei_verifiziert_kopieren(quelle, ziel, system_dateisystem()), Kopierausgang::Kopiert);
  EXPECT_EQ(test::lesen(ziel), test::lesen(quelle));
  EXPECT_EQ(datei_verifiziert_kopieren(leer, t / "z/leer", system_dateisystem()), Kopierausgang::Kopiert);
  EXPECT_EQ(fs::file_size(t / "z/leer"), 0u);
  EXPECT_FALSE(fs::exists(t / "z/A001/.ovrel-sync-clip.mov"));
}

TEST(DateiVerifiziertKopieren, NeverReplacesOrWritesThroughWhatLiesThere) {
  test::TempOrdner t;
  auto quelle = t.datei("q/a", "neu");
  // A stale temporary file that is a link to a file elsewhere: removed, not followed.
  auto fremd = t.datei("fremd", "bleibt");
  fs::create_directories(t / "z");
  fs::create_symlink(fremd, t / "z/.ovrel-sync-a");
  EXPECT_EQ(datei_verifiziert_kopieren(quelle, t / "z/a", system_dateisystem()), Kopierausgang::Kopiert);
  EXPECT_EQ(test::lesen(fremd), "bleibt");
  EXPECT_EQ(test::lesen(t / "z/a"), "neu");

  // A target that appears while the copy runs is kept.
  test::FehlerDateisystem fs_fehler;
  auto ziel = t / "z/b";
  // After the first read of the source, the target appears from outside. The copy must report
  // ZielErschienen, keep that file's content and remove its temporary.
  fs_fehler.nach_lesen(quelle, 0, [&] { std::ofstream(ziel) << "anders"; });
  EXPECT_EQ(datei_verifiziert_kopieren(quelle, ziel, fs_fehler), Kopierausgang::ZielErschienen);
  EXPECT_EQ(test::lesen(ziel), "anders");
  EXPECT_FALSE(fs::exists(t / "z/.ovrel-sync-b"));
}

TEST(DateiVerifiziertKopieren, Failures) {
  test::TempOrdner t;
  auto quelle = t.datei("q/a", "inhalt");
  auto ziel = t / "z/a";
  auto temp = t / "z/.ovrel-sync-a";
  struct Fall {
    const char* name;
    std::function<void(test::FehlerDateisystem&)> stoeren;
    std::string fehler;
  };
  // A fault on the temporary is reported with the temporary's path, except a checksum mismatch,
  // which names the target. In every case neither the target nor the temporary remains.
  const std::vector<Fall> faelle = {
      {"mismatch", [&](auto& f) { f.verfaelschen(temp); }, "Checksum mismatch: " + ziel.string()},
      {"read", [&](auto& f) { f.lesen_scheitert(quelle, 0); }, quelle.string() + ": Input/output error"},
      {"write", [&](auto& f) { f.schreiben_scheitert(temp, 0); }, temp.string() + ": No space left on device"},
      {"flush", [&](auto& f) { f.flush_scheitert(temp); }, temp.string() + ": Input/output error"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    test::FehlerDateisystem fs_fehler;
    f.stoeren(fs_fehler);
    auto r = datei_verifiziert_kopieren(quelle, ziel, fs_fehler);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), f.fehler);
    EXPECT_FALSE(fs::exists(ziel));
    EXPECT_FALSE(fs::exists(temp));
  }
  // Failures from the real file system read as the path, a colon and the system's error text. This
  // is checked for a missing source and for a target folder that is a regular file.
  auto r = datei_verifiziert_kopieren(t / "q/weg", ziel, system_dateisystem());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (t / "q/weg").string() + ": No such file or directory");
  t.datei("datei", "x");
  r = datei_verifiziert_kopieren(quelle, t / "datei/a", system_dateisystem());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (t / "datei/a").string() + ": Not a directory");
}

}  // namespace
}  // namespace ovrel
