/*
 * Tests that pruefsummen_listen_schreiben writes one checksum list per algorithm into a card
 * folder, each named after the folder. md5sum, sha1sum, sha256sum and xxhsum run through a shell
 * from the folder's parent and must accept these lists. Names with backslashes, tabs, line feeds,
 * carriage returns and bytes that are not UTF-8 exercise the escaping in pruefsummen_zeile.
 * Records are hashed with datei_pruefsummen or produced by karte_kopieren, as a real offload
 * produces them.
 */
#include "karte/pruefsummen_listen.h"

#include <gtest/gtest.h>

#include "karte/kartendokumente.h"
#include "offload/datei_pruefsummen.h"
#include "offload/karte_kopieren.h"
#include "shell.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Records of real files, hashed as the copy does.
std::vector<Dateieintrag> records(const std::filesystem::path& ordner, const std::vector<std::string>& namen,
                                  std::vector<Pruefsumme> algorithmen) {
  std::vector<Dateieintrag> aus;
  for (const auto& n : namen) {
    // Each file's size, xxh3 and requested checksums become a record whose path is relative to the
    // folder.
    auto e = datei_pruefsummen(ordner / n, algorithmen, nullptr, system_dateisystem());
    EXPECT_TRUE(e.has_value()) << n;
    aus.push_back({n, e->bytes, {}, e->xxh3, e->pruefwerte});
  }
  return aus;
}

TEST(PruefsummenListen, ToolsCheckTheListsEvenForNamesThatCouldForgeLines) {
  TempOrdner t;
  const std::vector<std::string> namen = {"A001/clip.mov", "back\\slash.txt", "tab\tname.txt"};
  for (const auto& n : namen) t.datei("Karte 01/" + n, "inhalt " + n);
  // Four algorithms are requested, so lists appear for md5, sha1, xxh64 and xxh128, and none for
  // sha256.
  auto r = records(t / "Karte 01", namen, {Pruefsumme::Md5, Pruefsumme::Sha1, Pruefsumme::Xxh64, Pruefsumme::Xxh128});
  ASSERT_TRUE(pruefsummen_listen_schreiben(t / "Karte 01", r, system_dateisystem()).has_value());
  for (const char* befehl : {"md5sum -c --strict 'Karte 01/Karte 01.md5'", "sha1sum -c --strict 'Karte 01/Karte 01.sha1'",
                             "xxhsum -c 'Karte 01/Karte 01.xxh64'", "xxhsum -c 'Karte 01/Karte 01.xxh128'"}) {
    // shell_wort quotes the temp path. The tools run from the parent, so the "Karte 01/" prefix of
    // each line resolves.
    auto a = ausfuehren("cd " + shell_wort(t.pfad().string()) + " && " + befehl);
    EXPECT_EQ(a.status, 0) << befehl << ": " << a.text;
  }
  EXPECT_FALSE(std::filesystem::exists(t / "Karte 01/Karte 01.sha256"));
  // The backslash name is written as an escaped line, which starts with a backslash.
  EXPECT_NE(lesen(t / "Karte 01/Karte 01.md5").find("\n\\"), std::string::npos);
}

TEST(PruefsummenListen, ALineFeedInANameForgesNoLine) {
  TempOrdner t;
  // A name holding a line feed followed by text shaped like a checksum line for x.txt; written
  // raw, it would add a second line for x.txt with a zero hash.
  const std::string gefaehrlich = "x.txt\n00000000000000000000000000000000  Karte 01/x.txt";
  t.datei("Karte 01/x.txt", "echt");
  t.datei("Karte 01/" + gefaehrlich, "anders");
  auto r = records(t / "Karte 01", {"x.txt", gefaehrlich}, {Pruefsumme::Md5, Pruefsumme::Xxh64});
  ASSERT_TRUE(pruefsummen_listen_schreiben(t / "Karte 01", r, system_dateisystem()).has_value());
  auto md5 = ausfuehren("cd " + shell_wort(t.pfad().string()) + " && md5sum -c --strict 'Karte 01/Karte 01.md5'");
  EXPECT_EQ(md5.status, 0) << md5.text;
  auto xxh = lesen(t / "Karte 01/Karte 01.xxh64");
  // Two records give exactly two lines, so the line feed inside the name was escaped.
  EXPECT_EQ(std::count(xxh.begin(), xxh.end(), '\n'), 2);
  // No line begins with the zero hash from the name.
  EXPECT_EQ(xxh.find("\n0000"), std::string::npos);
}

// Names as a card can hold them: not UTF-8, a line feed, a backslash, a
// carriage return inside and at the end. Copied by the real copy onto a main
// drive and a backup, each copy's lists check OK with the GNU tools; xxhsum
// opens every name but the one with a line feed, whose escaped line it can't read.
TEST(PruefsummenListen, EveryIntactCopyChecksOkWhateverItsNamesBytes) {
  TempOrdner t;
  const std::string zeilenumbruch = "neue\nzeile.mov";
  // Covers a name that is not UTF-8, a line feed, a backslash, carriage returns inside and at the
  // end, and a folder name of invalid bytes.
  const std::vector<std::string> namen = {"A001/caf\xE9.mov", zeilenumbruch, "back\\slash.wav", "wagen\rruecklauf.txt",
                                          "ende\r", "\xFF\xFE/ganz.bin", "A001/plain.mov"};
  for (const auto& n : namen) t.datei("card/" + n, "inhalt " + n);
  const std::vector<fs::path> ziele{t / "haupt/Karte 01", t / "backup/Karte 01"};
  for (const auto& z : ziele) fs::create_directories(z);
  const std::vector<Pruefsumme> algos{Pruefsumme::Md5,   Pruefsumme::Sha1,  Pruefsumme::Sha256,
                                      Pruefsumme::Xxh32, Pruefsumme::Xxh64, Pruefsumme::Xxh128};
  // The real copy, onto a main destination and one backup, with six algorithms.
  auto kopie = karte_kopieren(t / "card", ziele[0], {ziele[1]}, algos, {}, false, [](std::uint64_t, std::uint64_t) {},
                              system_dateisystem());
  ASSERT_TRUE(kopie.has_value()) << kopie.error();
  ASSERT_EQ(kopie->dateien.size(), namen.size());
  for (const auto& z : ziele) {
    SCOPED_TRACE(z.string());
    // The ascmhl records are dropped before the lists are written.
    ASSERT_TRUE(pruefsummen_listen_schreiben(z, ohne_ascmhl(kopie->dateien), system_dateisystem()).has_value());
    const std::string hier = "cd " + shell_wort(z.parent_path().string()) + " && ";
    for (const char* gnu : {"md5sum -c --strict 'Karte 01/Karte 01.md5'",
                            "sha1sum -c --strict 'Karte 01/Karte 01.sha1'",
                            "sha256sum -c --strict 'Karte 01/Karte 01.sha256'"}) {
      auto a = ausfuehren(hier + gnu);
      EXPECT_EQ(a.status, 0) << gnu << ": " << a.text;
      // Each GNU tool prints one line per file, seven here, and exit status 0 means all of them
      // passed.
      EXPECT_EQ(std::count(a.text.begin(), a.text.end(), '\n'), static_cast<long>(namen.size())) << a.text;
    }
    for (const char* xxh : {"xxh32", "xxh64", "xxh128"}) {
      auto a = ausfuehren(hier + "xxhsum -c 'Karte 01/Karte 01." + xxh + "'");
      EXPECT_EQ(a.text.find("FAILED"), std::string::npos) << xxh << ": " << a.text;
      EXPECT_EQ(a.text.find("could not be read"), std::string::npos) << xxh << ": " << a.text;
      for (const auto& n : namen) {
        // The line-feed name is skipped: its escaped line is one xxhsum can't read.
        if (n == zeilenumbruch) continue;
        EXPECT_NE(a.text.find("Karte 01/" + n + ": OK"), std::string::npos) << xxh << ": " << n << "\n" << a.text;
      }
    }
  }
}

TEST(PruefsummenListen, LineFormat) {
  // Hash, two spaces, card folder, slash, path, line feed.
  EXPECT_EQ(pruefsummen_zeile("abc", "Ilvy_Card 01", "A/b.mov"), "abc  Ilvy_Card 01/A/b.mov\n");
  EXPECT_EQ(pruefsummen_zeile("abc", "K", "a\\b\nc"), "\\abc  K/a\\\\b\\nc\n");
  // With the fourth argument false the name is written unescaped.
  EXPECT_EQ(pruefsummen_zeile("abc", "K", "a\\b", false), "abc  K/a\\b\n");
  // Carriage returns are escaped as \r, inside and at the end.
  EXPECT_EQ(pruefsummen_zeile("abc", "K", "a\rb\r"), "\\abc  K/a\\rb\\r\n");
  EXPECT_EQ(pruefsummen_zeile("abc", "K", "a\rb", false), "abc  K/a\rb\n");
  // Bytes that are not UTF-8 are kept as they are and don't make the line escaped.
  EXPECT_EQ(pruefsummen_zeile("abc", "K", "caf\xE9"), "abc  K/caf\xE9\n");
}

TEST(PruefsummenListen, AnAlgorithmSomeRecordLacksGetsNoList) {
  std::vector<Dateieintrag> r = {{"a", 1, {}, 0, {{Pruefsumme::Md5, "11"}}}, {"b", 1, {}, 0, {}}};
  // A list is made only when every record has that checksum; with no records there is none either.
  EXPECT_FALSE(pruefsummen_liste(r, Pruefsumme::Md5, "K").has_value());
  EXPECT_FALSE(pruefsummen_liste({}, Pruefsumme::Md5, "K").has_value());
}

TEST(PruefsummenListen, AnExistingFileIsNeverReplaced) {
  TempOrdner t;
  t.datei("K/a", "a");
  t.datei("K/K.md5", "vom Kunden");
  auto r = records(t / "K", {"a"}, {Pruefsumme::Md5});
  auto ok = pruefsummen_listen_schreiben(t / "K", r, system_dateisystem());
  ASSERT_FALSE(ok.has_value());
  // An existing list file stops the write with this text and keeps its content.
  EXPECT_EQ(ok.error(), "Couldn't write the checksum lists to " + (t / "K").string() + ": a file named K.md5 already exists");
  EXPECT_EQ(lesen(t / "K/K.md5"), "vom Kunden");
}

}  // namespace
}  // namespace ovrel
