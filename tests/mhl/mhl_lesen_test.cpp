/*
 * Tests reading ASC MHL records. mhl_lesen takes the lowest-numbered generation in a card's
 * "ascmhl" folder and returns its entries. mhl_parsen and mhl_eintraege parse a single generation
 * text. mhl_pfad_zulaessig judges entry paths, and mhl_datei_lesen reads a record file only if it
 * is a regular file within the size bound. Inputs come from a card folder under
 * tests/mhl/fixtures, or from texts built by `generation` and mhl_xml. The cases fix which hash
 * formats are kept, how a bad part of an entry is tolerated, which errors end a read, and that
 * hostile entries in the record folder fail quickly.
 */
#include "mhl/mhl_lesen.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>

#include "mhl/mhl_datei.h"
#include "mhl/mhl_generation.h"
#include "mhl_test_hilfen.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using test::lesen;
using test::utc;
using Hashes = std::vector<std::pair<std::string, std::string>>;

const fs::path fremd = fs::path(OVREL_SOURCE_DIR) / "tests/mhl/fixtures/fremd";

// Compares all four fields of one entry and tags any failure with its path.
void erwarte(const MhlEintrag& e, std::string_view path, std::uint64_t size, UtcZeit datum,
             const Hashes& hashes) {
  SCOPED_TRACE(path);
  EXPECT_EQ(e.path, path);
  EXPECT_EQ(e.size, size);
  EXPECT_EQ(e.lastmodificationdate, datum);
  EXPECT_EQ(e.hashes, hashes);
}

// One generation text around the given hash entries.
std::string generation(std::string_view eintraege) {
  // A minimal generation in the v2.0 namespace with empty creator and process info, so a test
  // varies only the <hash> entries.
  return "<?xml version=\"1.0\"?>\n<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\">\n"
         "<creatorinfo/><processinfo/>\n<hashes>\n" +
         std::string(eintraege) + "</hashes>\n</hashlist>\n";
}

TEST(MhlLesen, FirstGenerationOfAnotherTool) {
  // Only the first generation is read, so later generations of the card do not change the four
  // entries.
  auto gelesen = mhl_lesen(system_dateisystem(), fremd);
  ASSERT_TRUE(gelesen) << gelesen.error();
  ASSERT_EQ(gelesen->size(), 4u);
  erwarte((*gelesen)[0], "Clips/A001C001.mov", 1024, utc(2024, 11, 2, 9, 59, 58, 500'000'000),
          {{"xxh64", "a1b2c3d4e5f60718"}});
  // Path text comes back with XML references resolved, so "&", quotes, non-ASCII letters and "<"
  // all appear as plain characters.
  erwarte((*gelesen)[1], "Clips/Tom & Jerry's été <1> &lt;.wav", 42, utc(2024, 11, 2, 10, 0, 0),
          {{"md5", "9e107d9d372bb6826bd81d3542a419d6"},
           {"sha1", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"}});
  // An entry without a readable date gets UtcZeit{}. Hashes come back sorted by format name, such
  // as "c4" before "xxh128" before "xxh3".
  erwarte((*gelesen)[2], "Sound/take <2>.wav", 7, UtcZeit{},
          {{"c4", "c45XyDwWmrPQwJPdULBhma6LGNaLghKtN7R9vLn2tFMepZXCzYbvJPXKu8sZABa7QtVsDX2g7ZcR2VLMSyDngJbF6y"},
           {"xxh128", "0123456789abcdef0123456789abcdef"},
           {"xxh3", "00000000deadbeef"}});
  // A size that can't be read gives 0. Hash text keeps its case.
  erwarte((*gelesen)[3], "Sound/odd size.wav", 0, UtcZeit{}, {{"xxh3", "1234567890ABCDEF"}});
}

// Hashes are taken whatever their action attribute, including a failed one.
TEST(MhlLesen, PrefixedCheckWithVerifiedAndFailedActions) {
  auto liste = mhl_parsen(lesen(fremd / "ascmhl/0002_Fremd_2024-11-03_080000Z.mhl"));
  ASSERT_EQ(liste.size(), 2u);
  erwarte(liste[0], "Clips/A001C001.mov", 1024, utc(2024, 11, 2, 9, 59, 58, 500'000'000),
          {{"xxh64", "a1b2c3d4e5f60718"}});
  erwarte(liste[1], "Clips/Tom & Jerry's été <1> &lt;.wav", 42, utc(2024, 11, 2, 10, 0, 0),
          {{"md5", "00000000000000000000000000000000"}});
}

TEST(MhlLesen, NextGenerationExtendsAnotherToolsHistory) {
  test::TempOrdner tmp;
  const fs::path karte = tmp / "Fremd";
  // The copy keeps the shared fixture unchanged.
  fs::copy(fremd, karte, fs::copy_options::recursive);
  const std::string kette_vorher = lesen(karte / "ascmhl/ascmhl_chain.xml");

  std::vector<Dateieintrag> dateien;
  std::set<std::string> bekannt;
  // liste_oder_leer turns a failed read into an empty list.
  for (const MhlEintrag& e : liste_oder_leer(mhl_lesen(system_dateisystem(), karte))) {
    // Each known file gets the xxh3 value 0x42 and no other hash, while the new file below gets
    // 0x43.
    dateien.push_back({e.path, e.size, e.lastmodificationdate, 0x42, {}});
    bekannt.insert(e.path);
  }
  dateien.push_back({"Clips/new.mov", 3, utc(2025, 1, 1, 0, 0, 0), 0x43, {}});
  // mhl_aktion with `bekannt` marks files already in the history as "verified" and the new one as
  // "original".
  auto g = mhl_generation_schreiben(system_dateisystem(), karte, dateien, utc(2025, 1, 2, 3, 4, 5), "PC", "0.1.0",
                                    "transfer",
                                    [&](const Dateieintrag& d) { return mhl_aktion(bekannt, d); });
  ASSERT_TRUE(g) << g.error();
  // Numbering continues after the card's existing generation files, so this write becomes 0003.
  EXPECT_EQ(g->dateiname, "0003_Fremd_2025-01-02_030405Z.mhl");

  const std::string kette = lesen(karte / "ascmhl/ascmhl_chain.xml");
  // The new chain is the old one up to its closing tag, kept byte for byte, followed by the new
  // block.
  const std::string ohne_schluss = kette_vorher.substr(0, kette_vorher.rfind("</ascmhldirectory>"));
  EXPECT_EQ(kette, ohne_schluss + "  <hashlist sequencenr=\"3\">\n    <path>" + g->dateiname +
                       "</path>\n    <c4>" + g->c4 + "</c4>\n  </hashlist>\n</ascmhldirectory>");
  // Both files must pass xmllint against their schemas, shown by a zero status.
  EXPECT_EQ(test::xmllint(karte / "ascmhl/ascmhl_chain.xml", "ASCMHLDirectory.xsd").status, 0);
  auto urteil = test::xmllint(karte / "ascmhl" / g->dateiname, "ASCMHL.xsd");
  EXPECT_EQ(urteil.status, 0) << urteil.text;

  const std::string text = lesen(karte / "ascmhl" / g->dateiname);
  // The value 0x42 is written as 16 hex digits, with the write time as its hashdate.
  EXPECT_NE(text.find("<xxh3 action=\"verified\" hashdate=\"2025-01-02T03:04:05+00:00\">0000000000000042</xxh3>"),
            std::string::npos);
  EXPECT_NE(text.find("<xxh3 action=\"original\" hashdate=\"2025-01-02T03:04:05+00:00\">0000000000000043</xxh3>"),
            std::string::npos);
  // The history is still the first transfer.
  EXPECT_EQ(mhl_lesen(system_dateisystem(), karte)->size(), 4u);
}

// Round trip through mhl_xml. The date loses its fraction and sha256 is not read back. The integer
// field returns as a 16-digit xxh3, and escaped paths come back unchanged.
TEST(MhlLesen, ReadsBackWhatTheWriterWrote) {
  const std::vector<Dateieintrag> dateien = {
      {"A001/b & <c>.mov", 5, utc(2025, 3, 14, 9, 15, 2, 999'000'000), 0x1,
       {{Pruefsumme::Xxh64, "x64"}, {Pruefsumme::Md5, "m"}, {Pruefsumme::C4, "c4c"},
        {Pruefsumme::Sha256, "s256"}}},
      {"A001/\"q\" 'a'.wav", 0, utc(2001, 2, 3, 4, 5, 6), 0xffffffffffffffff, {}},
      {"Müller/日本.mxf", 1ull << 40, utc(2030, 1, 1, 0, 0, 0), 0x10,
       {{Pruefsumme::Sha1, "s1"}, {Pruefsumme::Xxh128, "x128"}}},
  };
  auto text = mhl_xml(dateien, utc(2025, 3, 14, 10, 0, 0), "PC", "1", "transfer",
                      mhl_immer_verifiziert);
  ASSERT_TRUE(text);
  auto liste = mhl_parsen(*text);
  ASSERT_EQ(liste.size(), 3u);
  erwarte(liste[0], "A001/b & <c>.mov", 5, utc(2025, 3, 14, 9, 15, 2),
          {{"c4", "c4c"}, {"md5", "m"}, {"xxh3", "0000000000000001"}, {"xxh64", "x64"}});
  erwarte(liste[1], "A001/\"q\" 'a'.wav", 0, utc(2001, 2, 3, 4, 5, 6),
          {{"xxh3", "ffffffffffffffff"}});
  erwarte(liste[2], "Müller/日本.mxf", 1ull << 40, utc(2030, 1, 1, 0, 0, 0),
          {{"sha1", "s1"}, {"xxh128", "x128"}, {"xxh3", "0000000000000010"}});
}

TEST(MhlLesen, ToleranceOfOneEntry) {
  struct Fall {
    const char* name;
    std::string eintrag;
    std::uint64_t size;
    Hashes hashes;
    std::string pfad = "a";
  };
  // Only digits are read as a size, with an optional leading "+", up to the std::uint64_t maximum;
  // anything else gives 0. sha256 and xxh32 are dropped. Only the first element of each format
  // counts, even if its action is failed. Empty or blank hashes are dropped. Hash text is trimmed
  // with references resolved, but blanks in the path are kept. Hashes under <metadata> are
  // ignored.
  const std::vector<Fall> faelle = {
      {"no size", "<path>a</path><xxh3>1</xxh3>", 0, {{"xxh3", "1"}}},
      {"plus sign", "<path size=\"+42\">a</path>", 42, {}},
      {"minus", "<path size=\"-1\">a</path>", 0, {}},
      {"exponent", "<path size=\"1e3\">a</path>", 0, {}},
      {"blank", "<path size=\" 5\">a</path>", 0, {}},
      {"sign alone", "<path size=\"+\">a</path>", 0, {}},
      {"largest", "<path size=\"18446744073709551615\">a</path>", 18446744073709551615ull, {}},
      {"overflow", "<path size=\"18446744073709551616\">a</path>", 0, {}},
      {"only xxh32", "<path size=\"1\">a</path><xxh32>abcd</xxh32>", 1, {}},
      {"other formats left out",
       "<path size=\"1\">a</path><sha256>s</sha256><xxh64>6</xxh64><md5>5</md5>", 1,
       {{"md5", "5"}, {"xxh64", "6"}}},
      {"first of two", "<path size=\"1\">a</path><md5 action=\"failed\">bad</md5><md5>good</md5>", 1,
       {{"md5", "bad"}}},
      {"empty elements", "<path size=\"1\">a</path><md5/><sha1> </sha1><xxh3>3</xxh3>", 1,
       {{"xxh3", "3"}}},
      {"white space and references",
       "<path size=\"1\">a</path><md5>\n &#x61;&#98;&apos; </md5>", 1, {{"md5", "ab'"}}},
      {"blanks kept in the path", "<path size=\"1\"> take.wav </path><md5> m </md5>", 1,
       {{"md5", "m"}}, " take.wav "},
      {"hash inside metadata", "<path size=\"1\">a</path><metadata><md5>no</md5></metadata>", 1, {}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    auto liste = mhl_parsen(generation("<hash>" + f.eintrag + "</hash>\n"));
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_EQ(liste[0].path, f.pfad);
    EXPECT_EQ(liste[0].size, f.size);
    EXPECT_EQ(liste[0].hashes, f.hashes);
  }
}

TEST(MhlLesen, WhatMakesAnEntry) {
  struct Fall {
    const char* name;
    std::string text;
    std::vector<std::string> pfade;
  };
  // An entry is a <hash> with a <path>, directly under <hashes>, and the same path twice gives two
  // entries. Directory hashes, paths elsewhere, chain files, text that is not XML or is cut off,
  // and empty text give no entries.
  const std::vector<Fall> faelle = {
      {"entry without path", generation("<hash><md5>1</md5></hash><hash><path>b</path></hash>"), {"b"}},
      {"same path twice", generation("<hash><path>a</path></hash><hash><path>a</path></hash>"), {"a", "a"}},
      {"hash with attributes", generation("<hash kind=\"file\"><path>a</path></hash>"), {"a"}},
      {"directory hashes", generation("<directoryhash><path>d</path><content><md5>1</md5></content>"
                                      "<structure><md5>2</md5></structure></directoryhash>"
                                      "<hash><path>d/a</path></hash>"),
       {"d/a"}},
      {"path outside hashes",
       "<hashlist><creatorinfo><path>x</path></creatorinfo><hashes><hash><path>a</path></hash></hashes></hashlist>",
       {"a"}},
      {"hash outside hashes", "<hashlist><hash><path>x</path></hash></hashlist>", {}},
      {"a chain file", "<ascmhldirectory><hashlist sequencenr=\"1\"><path>p</path></hashlist></ascmhldirectory>", {}},
      {"not XML", "<hash><path>a</path></hash>", {}},
      {"cut off", generation("<hash><path>a</path></hash><hash><path>b</path></hash>").substr(0, 120), {}},
      {"closing tag inside the opening tag", generation("<hash><path size=\"1</path>\">a</hash>"), {}},
      {"empty", "", {}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    std::vector<std::string> pfade;
    for (const auto& e : mhl_parsen(f.text)) pfade.push_back(e.path);
    EXPECT_EQ(pfade, f.pfade);
  }
  // mhl_eintraege reports the reason as text where mhl_parsen gives an empty list.
  auto fehler = mhl_eintraege("<hashlist><hashes>");
  ASSERT_FALSE(fehler);
  EXPECT_TRUE(fehler.error().starts_with("not well-formed XML (")) << fehler.error();
}

TEST(MhlLesen, Errors) {
  struct Fall {
    const char* name;
    std::function<void(const test::TempOrdner&)> anlegen;
    std::string fehler;  // "{ascmhl}" stands for the record folder
  };
  const std::string eine = generation("<hash><path>a</path></hash>");
  // Upper-case extensions, folders and the chain are not generations, so they read as no file at
  // all. An empty lowest-numbered generation fails the read even though 0002 has an entry.
  const std::vector<Fall> faelle = {
      {"no record folder", [](auto&) {}, "no ASC MHL file"},
      {"chain only", [](auto& t) { t.datei("Card/ascmhl/ascmhl_chain.xml", "<x/>"); }, "no ASC MHL file"},
      {"upper-case extension", [&](auto& t) { t.datei("Card/ascmhl/0001_a.MHL", eine); }, "no ASC MHL file"},
      {"first without entries",
       [&](auto& t) {
         t.datei("Card/ascmhl/0001_a.mhl", generation(""));
         t.datei("Card/ascmhl/0002_a.mhl", eine);
       },
       "{ascmhl}/0001_a.mhl: no hashes"},
      {"not UTF-8", [](auto& t) { t.datei("Card/ascmhl/0001_a.mhl", "<hashlist>\xff</hashlist>"); },
       "stream did not contain valid UTF-8"},
      {"cut off", [&](auto& t) { t.datei("Card/ascmhl/0001_a.mhl", eine.substr(0, eine.size() - 12)); },
       "{ascmhl}/0001_a.mhl: not well-formed XML (Start-end tags mismatch at byte 146)"},
      {"a folder", [](auto& t) { fs::create_directories(t / "Card/ascmhl/0001_a.mhl"); }, "no ASC MHL file"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    test::TempOrdner tmp;
    f.anlegen(tmp);
    auto ergebnis = mhl_lesen(system_dateisystem(), tmp / "Card");
    ASSERT_FALSE(ergebnis);
    std::string erwartet = f.fehler;
    if (auto stelle = erwartet.find("{ascmhl}"); stelle != std::string::npos)
      erwartet.replace(stelle, 8, (tmp / "Card/ascmhl").string());
    EXPECT_EQ(ergebnis.error(), erwartet);
    // After any failure, liste_oder_leer gives an empty list.
    EXPECT_TRUE(liste_oder_leer(std::move(ergebnis)).empty());
  }
}

TEST(MhlLesen, PathCheckForPathsFromOutside) {
  struct Fall {
    std::string pfad;
    bool zulaessig;
  };
  // Only a relative path of non-empty parts passes. It may contain no "." or ".." part, no
  // backslash and no NUL. Names that merely contain dots pass, and the NUL case builds its string
  // with an explicit length so the NUL stays inside it.
  const std::vector<Fall> faelle = {
      {"clip.mov", true},
      {"A001/Tom & Jerry/clip 1.mov", true},
      {"..clip/x..y/.hidden", true},
      {"Müller/日本.mxf", true},
      {"", false},
      {"/etc/passwd", false},
      {"../outside.mov", false},
      {"A001/../../x", false},
      {"A001/..", false},
      {"./clip.mov", false},
      {"A001/./clip.mov", false},
      {"A001//clip.mov", false},
      {"A001/", false},
      {"A001\\clip.mov", false},
      {"..\\..\\x", false},
      {std::string("A001/cl\0ip.mov", 14), false},
  };
  for (const Fall& f : faelle) EXPECT_EQ(mhl_pfad_zulaessig(f.pfad), f.zulaessig) << f.pfad;
}

// A card's own record is outside input. Whatever sits in "ascmhl" in place of
// a generation must end the read at once with a text: a FIFO must not block
// it, a link to /dev/zero must not fill the memory, a link must not lead out
// of the card, and a huge file must not be loaded.
TEST(MhlLesen, HostileRecordEntriesEndQuickly) {
  struct Fall {
    const char* name;
    std::function<void(const test::TempOrdner&)> anlegen;
    std::string fehler;  // "{ascmhl}" stands for the record folder
  };
  const std::string eine = generation("<hash><path>a</path><xxh3>0000000000000001</xxh3></hash>");
  // A link reads as no file, even one that leads to a readable generation elsewhere. The same
  // holds when the record folder itself is a link.
  const std::vector<Fall> faelle = {
      {"a FIFO", [](auto& t) { fs::create_directories(t / "Card/ascmhl"); ::mkfifo((t / "Card/ascmhl/0001_a.mhl").c_str(), 0600); },
       "no ASC MHL file"},
      {"a link to /dev/zero",
       [](auto& t) { fs::create_directories(t / "Card/ascmhl"); fs::create_symlink("/dev/zero", t / "Card/ascmhl/0001_a.mhl"); },
       "no ASC MHL file"},
      {"a link out of the card",
       [&](auto& t) {
         t.datei("elsewhere/0001_a.mhl", eine);
         fs::create_directories(t / "Card/ascmhl");
         fs::create_symlink(t / "elsewhere/0001_a.mhl", t / "Card/ascmhl/0001_a.mhl");
       },
       "no ASC MHL file"},
      {"the record folder a link out of the card",
       [&](auto& t) {
         t.datei("elsewhere/0001_a.mhl", eine);
         fs::create_directories(t / "Card");
         fs::create_directory_symlink(t / "elsewhere", t / "Card/ascmhl");
       },
       "no ASC MHL file"},
      {"larger than the bound",
       [](auto& t) { fs::resize_file(t.datei("Card/ascmhl/0001_a.mhl"), (256ull << 20) + 1); },
       "{ascmhl}/0001_a.mhl: larger than 256 MiB"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    test::TempOrdner tmp;
    f.anlegen(tmp);
    // The read runs on its own thread, so a hang shows up as a failure after 30 s rather than
    // stopping the suite.
    auto lauf = std::async(std::launch::async, [&] { return mhl_lesen(system_dateisystem(), tmp / "Card"); });
    if (lauf.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the read hangs";
      // Release a reader that waits on the FIFO, so the test can end.
      int fd = ::open((tmp / "Card/ascmhl/0001_a.mhl").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    // get() waits for the read, so it must come after any release above.
    auto ergebnis = lauf.get();
    ASSERT_FALSE(ergebnis);
    std::string erwartet = f.fehler;
    if (auto stelle = erwartet.find("{ascmhl}"); stelle != std::string::npos)
      erwartet.replace(stelle, 8, (tmp / "Card/ascmhl").string());
    EXPECT_EQ(ergebnis.error(), erwartet);
  }
}

// The read itself refuses what isn't a regular file of its own, whoever
// lists it.
TEST(MhlLesen, RecordFilesAreReadOnlyAsRegularFiles) {
  test::TempOrdner tmp;
  const fs::path gross = tmp.datei("gross");
  // One byte past mhl_dateigrenze. The message shows the bound as 256 MiB.
  fs::resize_file(gross, mhl_dateigrenze + 1);
  // The link leads to a readable regular file and is still refused.
  fs::create_symlink(tmp.datei("ziel", "x"), tmp / "link");
  ::mkfifo((tmp / "fifo").c_str(), 0600);
  struct Fall {
    fs::path datei;
    std::string fehler;
  };
  const std::vector<Fall> faelle = {
      {gross, gross.string() + ": larger than 256 MiB"},
      {tmp / "link", (tmp / "link").string() + ": not a regular file"},
      {tmp / "fifo", (tmp / "fifo").string() + ": not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
  };
  for (const auto& f : faelle) {
    auto r = mhl_datei_lesen(system_dateisystem(), f.datei);
    ASSERT_FALSE(r) << f.datei;
    // mhl_abgelehnt puts the file path in front of the reason.
    EXPECT_EQ(mhl_abgelehnt(f.datei, r.error()), f.fehler);
  }
  // A regular file within the bound is read whole.
  EXPECT_EQ(mhl_datei_lesen(system_dateisystem(), tmp / "ziel"), "x");
}

}  // namespace
}  // namespace ovrel
