/*
 * Tests mhl_generation_schreiben, which writes a generation file into a card folder's "ascmhl"
 * folder and then rewrites "ascmhl_chain.xml" to include it. It also tests mhl_generationen and
 * mhl_nummer, which list the existing generation files and read their numbers. The helpers write
 * the fixed `karte` at fixed times, so file names, bytes and C4 ids can be predicted. The cases
 * cover the chain after each write, how the next number follows from files and chain, and the
 * upper bound on numbers. They also cover rebuilding a damaged or missing chain, failures that
 * leave existing files as they were, refused names, and ignore patterns carried from one
 * generation to the next.
 */
#include "mhl/mhl_generation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "mhl/mhl_kette.h"
#include "mhl_test_hilfen.h"
#include "offload/c4.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using test::lesen;
using test::utc;

// The fourth field is written as the xxh3 hash (0x1 comes back as "0000000000000001" in the read
// tests). Changing any value here changes every generation text, and with it the C4 ids in the
// expected chain.
const std::vector<Dateieintrag> karte = {
    {"A001/C001.mov", 10, utc(2025, 3, 14, 8, 0, 0), 0x1234, {{Pruefsumme::Md5, "aa"}}},
    {"A001/C002.mov", 20, utc(2025, 3, 14, 8, 1, 0), 0x5678, {{Pruefsumme::Md5, "bb"}}},
};

// The times rise, and each one appears in a file name. For example, 2026-01-01 00:00:59 becomes
// "2026-01-01_000059Z".
const std::array<UtcZeit, 3> zeiten = {utc(2025, 3, 14, 9, 15, 2), utc(2025, 3, 15, 10, 0, 0),
                                       utc(2026, 1, 1, 0, 0, 59)};

// Writes `karte` as a "transfer" with every file marked verified. It goes through the given
// Dateisystem, so a FehlerDateisystem can make single steps fail.
std::expected<MhlGeneration, std::string> schreiben(Dateisystem& ablage, const fs::path& ordner,
                                                    UtcZeit zeit,
                                                    std::string_view prozess = "transfer") {
  fs::create_directories(ordner);  // the card folder is there before its record
  return mhl_generation_schreiben(ablage, ordner, karte, zeit, "EDIT-PC", "0.1.0", prozess,
                                  mhl_immer_verifiziert);
}

std::expected<MhlGeneration, std::string> schreiben(const fs::path& ordner, UtcZeit zeit) {
  return schreiben(system_dateisystem(), ordner, zeit);
}

// Returns the file names in the order mhl_generationen lists them, which the tests expect to be
// name order.
std::vector<std::string> namen(const fs::path& kartenordner) {
  std::vector<std::string> liste;
  for (const auto& p : mhl_generationen(system_dateisystem(), kartenordner)) liste.push_back(p.filename().string());
  return liste;
}

TEST(MhlGeneration, ChainAfterOneTwoAndThreeGenerations) {
  test::TempOrdner tmp;
  // The "&" and the blank in the folder name test escaping. The chain writes "&amp;", while the
  // file name on disk keeps "&".
  const fs::path ordner = tmp / "A&B_Card 01";
  const fs::path kette = ordner / "ascmhl" / "ascmhl_chain.xml";
  const std::string kopf =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">\n";
  // The C4 ids are those of these exact generation texts.
  const std::array<std::string, 3> bloecke = {
      "  <hashlist sequencenr=\"1\">\n"
      "    <path>0001_A&amp;B_Card 01_2025-03-14_091502Z.mhl</path>\n"
      "    <c4>c43HcQfZVQdFgsrFfkgBwo9hjw3PquxreU6r6orbPhvTU18Sua8TGZ4cbouT6cBBE2LAQXDaGgbinK2GYF25r7dkCv</c4>\n"
      "  </hashlist>\n",
      "  <hashlist sequencenr=\"2\">\n"
      "    <path>0002_A&amp;B_Card 01_2025-03-15_100000Z.mhl</path>\n"
      "    <c4>c4558dv7paqbEkTDy2TuKtcscTj6Jb6nN9fGq6x65LDvbRamtxpgXwk2Q3LD7QR4LMU1AgvYtfT4PbdFupC62wMiby</c4>\n"
      "  </hashlist>\n",
      "  <hashlist sequencenr=\"3\">\n"
      "    <path>0003_A&amp;B_Card 01_2026-01-01_000059Z.mhl</path>\n"
      "    <c4>c421mMkphXWGPrNxDPabJuLjTwso4Lx4hYLq111zxswnCtHfMSSHmV2KN8QLwf9D1kFWPCa4rb4RXkh9tjEWzA6Fm8</c4>\n"
      "  </hashlist>\n",
  };
  // A name has the form: four-digit number, card folder name, name time with "Z", then ".mhl".
  const std::array<std::string, 3> dateinamen = {
      "0001_A&B_Card 01_2025-03-14_091502Z.mhl",
      "0002_A&B_Card 01_2025-03-15_100000Z.mhl",
      "0003_A&B_Card 01_2026-01-01_000059Z.mhl",
  };
  // After each write the chain must hold every earlier block plus the new one, and a single
  // closing tag at the end.
  std::string bisher;
  for (std::size_t i = 0; i < 3; ++i) {
    auto g = schreiben(ordner, zeiten[i]);
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->dateiname, dateinamen[i]);
    std::string bytes = lesen(ordner / "ascmhl" / g->dateiname);
    // The file holds exactly what mhl_xml produces for the same inputs.
    EXPECT_EQ(bytes, *mhl_xml(karte, zeiten[i], "EDIT-PC", "0.1.0", "transfer",
                              mhl_immer_verifiziert));
    EXPECT_EQ(g->c4, c4_id(bytes));
    bisher += bloecke[i];
    EXPECT_EQ(lesen(kette), kopf + bisher + "</ascmhldirectory>\n") << "after generation " << i + 1;
  }
  EXPECT_EQ(namen(ordner), std::vector<std::string>(dateinamen.begin(), dateinamen.end()));
  // The chain is written through "ascmhl_chain.xml.tmp", and that file must be gone after a
  // successful write.
  EXPECT_FALSE(fs::exists(ordner / "ascmhl" / "ascmhl_chain.xml.tmp"));
}

// The chain the writer must hold after it lists the generation files
// present, in name order.
std::string kette_der_dateien(const fs::path& ordner) {
  // Starts from the empty chain skeleton and adds one block per listed file, using that file's own
  // number, name and C4 id. The result is what rebuilding the chain from the files must give.
  std::string kette(mhl_kettengeruest);
  for (const auto& p : mhl_generationen(system_dateisystem(), ordner))
    kette = mhl_kette_erweitern(kette, *mhl_nummer(p.filename().string()),
                                p.filename().string(), c4_id(lesen(p)));
  return kette;
}

// The next number is one past the highest one still known from either the files or the chain. When
// the file for generation 3 is removed, its chain block still makes the next number 4.
TEST(MhlGeneration, NumberFollowsTheHighestPresent) {
  struct Fall {
    const char* name;
    std::vector<int> loeschen;  // generations removed by hand after three were written
    std::string naechste;
  };
  const std::vector<Fall> faelle = {
      {"none removed", {}, "0004_"},
      {"a gap", {2}, "0004_"},
      {"the highest file, still in the chain", {3}, "0004_"},
      {"all but the last", {1, 2}, "0004_"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    test::TempOrdner tmp;
    const fs::path ordner = tmp / "Card";
    for (UtcZeit z : zeiten) ASSERT_TRUE(schreiben(ordner, z));
    auto liste = mhl_generationen(system_dateisystem(), ordner);
    // The list is in name order, so liste[n - 1] is generation n.
    for (int n : f.loeschen) fs::remove(liste[n - 1]);
    auto g = schreiben(ordner, utc(2026, 2, 2, 2, 2, 2));
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->dateiname.substr(0, 5), f.naechste);
    std::string kette = lesen(ordner / "ascmhl" / "ascmhl_chain.xml");
    EXPECT_NE(kette.find("<hashlist sequencenr=\"4\">\n    <path>" + g->dateiname), std::string::npos);
    // The first and last matches are the same, so the chain holds exactly one block numbered 4.
    EXPECT_EQ(kette.find("<hashlist sequencenr=\"4\">"), kette.rfind("<hashlist sequencenr=\"4\">"));
  }
}

// A hostile or damaged record may carry any sequence number: a number past
// the bound is unreadable, so it can neither wrap the next number to 0 (which
// would sort first and pose as the card's history) nor push it to the end.
TEST(MhlGeneration, NumbersPastTheBoundAreUnreadable) {
  // This is the largest value a std::uint64_t can hold.
  const std::string gross = "18446744073709551615";
  struct Fall {
    const char* name;
    bool im_namen, in_der_kette;
  };
  const std::vector<Fall> faelle = {
      {"in a file name", true, false},
      {"in the chain", false, true},
      {"in both", true, true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    test::TempOrdner tmp;
    const fs::path ordner = tmp / "Card";
    const fs::path kette = ordner / "ascmhl" / "ascmhl_chain.xml";
    ASSERT_TRUE(schreiben(ordner, zeiten[0]));
    ASSERT_TRUE(schreiben(ordner, zeiten[1]));
    // A generation file whose number is past the bound.
    if (f.im_namen) tmp.datei("Card/ascmhl/" + gross + "_Card_2025-01-01_000000Z.mhl", "<hashlist/>");
    // A chain block with that number is added, and the chain file is rewritten in place.
    if (f.in_der_kette)
      std::ofstream(kette, std::ios::binary | std::ios::trunc)
          << mhl_kette_erweitern(lesen(kette), std::stoull(gross), "x.mhl", "c4x");

    auto g = schreiben(ordner, zeiten[2]);
    ASSERT_TRUE(g) << g.error();
    // The next number is still 3, so the number past the bound is ignored wherever it appears.
    EXPECT_EQ(g->dateiname, "0003_Card_2026-01-01_000059Z.mhl");
    EXPECT_EQ(namen(ordner).front().substr(0, 5), "0001_");
    const std::string neu = lesen(kette);
    // The chain written afterwards no longer contains that number at all.
    EXPECT_EQ(neu.find(gross), std::string::npos) << neu;
    EXPECT_NE(neu.find("<hashlist sequencenr=\"3\">"), std::string::npos) << neu;
  }
  EXPECT_EQ(mhl_nummer(gross + "_x.mhl"), std::nullopt);
  // mhl_nummer reads numbers up to and including mhl_nummer_grenze. One more gives nullopt.
  EXPECT_EQ(mhl_nummer(std::to_string(mhl_nummer_grenze) + "_x.mhl"), mhl_nummer_grenze);
  EXPECT_EQ(mhl_nummer(std::to_string(mhl_nummer_grenze + 1) + "_x.mhl"), std::nullopt);
}

// A record at the last number it can carry takes no further generation: the
// reader would refuse it. The record stays as it was.
TEST(MhlGeneration, TheChainStopsAtTheLastNumberTheReaderReads) {
  test::TempOrdner tmp;
  const fs::path ordner = tmp / "Card";
  ASSERT_TRUE(schreiben(ordner, zeiten[0]));
  const fs::path kette = ordner / "ascmhl" / "ascmhl_chain.xml";
  // A file numbered one below the bound, so the next write takes the bound itself.
  tmp.datei("Card/ascmhl/" + std::to_string(mhl_nummer_grenze - 1) + "_Card_2025-01-01_000000Z.mhl", "<hashlist/>");
  auto g = schreiben(ordner, zeiten[1]);
  ASSERT_TRUE(g) << g.error();
  // The write takes the bound as its number. Together with the error text below, this shows the
  // bound is 999999.
  EXPECT_EQ(g->dateiname.substr(0, 7), "999999_");
  const std::string vorher = lesen(kette);
  const auto namen_vorher = namen(ordner);

  // Any further write fails with a text and changes neither the chain nor the list of files.
  auto voll = schreiben(ordner, zeiten[2]);
  ASSERT_FALSE(voll);
  EXPECT_EQ(voll.error(), "The ASC MHL record of Card has reached generation 999999, the last it can number – "
                          "no further generation is written");
  EXPECT_EQ(lesen(kette), vorher);
  EXPECT_EQ(namen(ordner), namen_vorher);
}

// Only files ending in lower-case ".mhl" with a name before the extension are listed.
// "0004_x.MHL", ".mhl", "notes.mhl.txt", the chain and the folder "old.mhl" are all left out.
TEST(MhlGeneration, ListsFilesWithTheExtensionMhl) {
  test::TempOrdner tmp;
  const fs::path ordner = tmp / "Card";
  tmp.datei("Card/ascmhl/0002_Card_x.mhl");
  tmp.datei("Card/ascmhl/0001_Card_x.mhl");
  tmp.datei("Card/ascmhl/0004_x.MHL");
  tmp.datei("Card/ascmhl/.mhl");
  tmp.datei("Card/ascmhl/notes.mhl.txt");
  tmp.datei("Card/ascmhl/ascmhl_chain.xml");
  fs::create_directories(ordner / "ascmhl" / "old.mhl");
  EXPECT_EQ(namen(ordner), (std::vector<std::string>{"0001_Card_x.mhl", "0002_Card_x.mhl"}))
      << "a folder is no generation";
  // A missing card folder gives an empty list, not an error.
  EXPECT_TRUE(mhl_generationen(system_dateisystem(), tmp / "nothing here").empty());

  // "old.mhl" carries no number; the next generation is the third.
  fs::remove(ordner / "ascmhl" / "ascmhl_chain.xml");
  // Neither "0004_x.MHL" nor "old.mhl" raises the number; the highest listed file is 0002.
  auto g = schreiben(ordner, zeiten[0]);
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(g->dateiname, "0003_Card_2025-03-14_091502Z.mhl");

  // The number is the run of digits before "_", and more than four digits are fine. No digits, a
  // sign, or a value past the bound give nullopt.
  EXPECT_EQ(mhl_nummer("0012_Card_x.mhl"), 12u);
  EXPECT_EQ(mhl_nummer("12345_x.mhl"), 12345u);
  EXPECT_EQ(mhl_nummer("old.mhl"), std::nullopt);
  EXPECT_EQ(mhl_nummer("_x.mhl"), std::nullopt);
  EXPECT_EQ(mhl_nummer("-1_x.mhl"), std::nullopt);
  EXPECT_EQ(mhl_nummer("99999999999999999999_x.mhl"), std::nullopt);
}

TEST(MhlGeneration, DamagedChainIsKeptAsideAndRebuilt) {
  struct Fall {
    const char* name;
    std::function<void(const fs::path&)> beschaedigen;
  };
  // Returns a damage step that overwrites the chain with the given bytes.
  auto ersetzen_durch = [](std::string bytes) {
    return [bytes](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes; };
  };
  const std::vector<Fall> faelle = {
      {"invalid UTF-8", ersetzen_durch("<?xml version=\"1.0\"?>\n<ascmhldirectory>\xff\xfe</ascmhldirectory>\n")},
      {"cut off", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
      {"cut off before the closing tag's end",
       [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) - 3); }},
      {"empty", ersetzen_durch("")},
      {"another root", ersetzen_durch("<?xml version=\"1.0\"?>\n<hashlist></hashlist>\n")},
      {"another namespace",
       ersetzen_durch("<ascmhldirectory xmlns=\"urn:other\">\n</ascmhldirectory>\n")},
      {"a folder", [](const fs::path& p) { fs::remove(p); fs::create_directory(p); }},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    test::TempOrdner tmp;
    const fs::path ordner = tmp / "Card";
    const fs::path kette = ordner / "ascmhl" / "ascmhl_chain.xml";
    ASSERT_TRUE(schreiben(ordner, zeiten[0]));
    ASSERT_TRUE(schreiben(ordner, zeiten[1]));
    f.beschaedigen(kette);
    // A folder in place of the chain has no bytes, so only its presence under the new name is
    // checked.
    const bool ordner_statt_datei = fs::is_directory(kette);
    const std::string alt = ordner_statt_datei ? "" : lesen(kette);

    auto g = schreiben(ordner, zeiten[2]);
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->dateiname, "0003_Card_2026-01-01_000059Z.mhl");
    const std::string neu = lesen(kette);
    EXPECT_EQ(neu, kette_der_dateien(ordner));
    // Two header lines, four lines per block for three blocks, and one closing line: 15 newlines.
    EXPECT_EQ(std::count(neu.begin(), neu.end(), '\n'), 2 + 3 * 4 + 1);
    // The damaged chain is moved aside under a name holding the name time of the new generation,
    // zeiten[2].
    const fs::path beiseite = ordner / "ascmhl" / "ascmhl_chain.xml.unreadable-2026-01-01_000059Z";
    ASSERT_TRUE(fs::exists(beiseite));
    if (!ordner_statt_datei) {
      EXPECT_EQ(lesen(beiseite), alt);
    }
  }
}

TEST(MhlGeneration, MissingChainIsRebuiltFromTheGenerations) {
  test::TempOrdner tmp;
  const fs::path ordner = tmp / "Card";
  ASSERT_TRUE(schreiben(ordner, zeiten[0]));
  ASSERT_TRUE(schreiben(ordner, zeiten[1]));
  fs::remove(ordner / "ascmhl" / "ascmhl_chain.xml");
  ASSERT_TRUE(schreiben(ordner, zeiten[2]));
  EXPECT_EQ(lesen(ordner / "ascmhl" / "ascmhl_chain.xml"), kette_der_dateien(ordner));
  // The three generations plus the rebuilt chain. No temporary or moved-aside file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(ordner / "ascmhl"), fs::directory_iterator()), 4);
}

// A card folder whose drive went away is not made anew below the bare mount
// point for the record.
TEST(MhlGeneration, AMissingCardFolderIsNotCreated) {
  test::TempOrdner tmp;
  auto g = mhl_generation_schreiben(system_dateisystem(), tmp / "gone/Card", karte, zeiten[0], "EDIT-PC", "0.1.0", "transfer",
                                    mhl_immer_verifiziert);
  ASSERT_FALSE(g);
  // The system's error message is passed on as is, and nothing is created.
  EXPECT_EQ(g.error(), "No such file or directory");
  EXPECT_FALSE(fs::exists(tmp / "gone"));
}

TEST(MhlGeneration, FailuresLeaveWhatIsThere) {
  test::TempOrdner tmp;
  const fs::path ordner = tmp / "Card";
  const fs::path kette = ordner / "ascmhl" / "ascmhl_chain.xml";
  ASSERT_TRUE(schreiben(ordner, zeiten[0]));
  const std::string kette_vorher = lesen(kette);

  test::FehlerDateisystem ablage;
  // Writing the new generation file fails, so no file is added and the chain keeps its old bytes.
  ablage.neu_schreiben_scheitert = true;
  auto g = schreiben(ablage, ordner, zeiten[1]);
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(), "No space left on device");
  EXPECT_EQ(mhl_generationen(system_dateisystem(), ordner).size(), 1u);
  EXPECT_EQ(lesen(kette), kette_vorher);

  ablage.neu_schreiben_scheitert = false;
  ablage.ganz_schreiben_scheitert = true;  // the chain's temporary file
  g = schreiben(ablage, ordner, zeiten[1]);
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(), "No space left on device");
  EXPECT_EQ(mhl_generationen(system_dateisystem(), ordner).size(), 2u);  // the generation stays
  EXPECT_EQ(lesen(kette), kette_vorher);
  // The temporary file of the failed chain write is removed.
  EXPECT_FALSE(fs::exists(ordner / "ascmhl" / "ascmhl_chain.xml.tmp"));

  // The next one counts the unchained generation all the same.
  g = schreiben(ordner, zeiten[2]);
  // The second generation exists as a file even without a chain block, so the next number is 3.
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(g->dateiname.substr(0, 5), "0003_");

  // The injected file system fails when creating a folder, and its error text is passed on
  // unchanged.
  test::FehlerDateisystem kein_ordner;
  kein_ordner.ordner_anlegen_scheitert = true;
  g = schreiben(kein_ordner, tmp / "Other", zeiten[0]);
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(), "Read-only file system");
}

// A control character in any file name refuses the whole write, and the error shows the byte as
// "\x07".
TEST(MhlGeneration, RefusedNamesWriteNothing) {
  test::TempOrdner tmp;
  std::vector<Dateieintrag> dateien = karte;
  dateien.push_back({"A001/bell\abreak.mov", 1, {}, 1, {}});
  auto g = mhl_generation_schreiben(system_dateisystem(), tmp / "Card", dateien, zeiten[0], "PC", "1", "transfer",
                                    mhl_immer_verifiziert);
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(), "A001/bell\\x07break.mov: the name holds a control character, which ASC MHL can't record");
  // Card does not exist here, yet the name error is returned, so names are checked before the card
  // folder is.
  EXPECT_FALSE(fs::exists(tmp / "Card"));

  // The literal is split so that "C" is not read as part of the hex escape.
  g = mhl_generation_schreiben(system_dateisystem(), tmp / "Bad\x07" "Card", karte, zeiten[0], "PC", "1", "transfer",
                               mhl_immer_verifiziert);
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(), "Folder name \"Bad\\x07Card\" holds a control character");
}

// A card with no files still gets a generation. It carries its process text and has no <hashes>
// element.
TEST(MhlGeneration, EmptyCardAndInPlaceCheck) {
  test::TempOrdner tmp;
  fs::create_directories(tmp / "Card");
  auto g = mhl_generation_schreiben(system_dateisystem(), tmp / "Card", {}, zeiten[0], "PC", "1", "in-place",
                                    mhl_immer_verifiziert);
  ASSERT_TRUE(g) << g.error();
  std::string text = lesen(tmp / "Card" / "ascmhl" / g->dateiname);
  EXPECT_NE(text.find("<process>in-place</process>"), std::string::npos);
  EXPECT_EQ(text.find("<hashes>"), std::string::npos);
}

// Each generation carries the ignore patterns of the newest one before it
// (by number, whoever wrote it), then its own, every pattern once; patterns
// XML can't carry and unreadable generations add nothing.
TEST(MhlGeneration, IgnorePatternsCarryOnFromTheGenerationBefore) {
  test::TempOrdner tmp;
  const fs::path ordner = tmp / "Card";
  // Collects the text between each <pattern> and </pattern>, in file order. 9 is the length of
  // "<pattern>".
  auto muster = [&](const std::string& name) {
    std::vector<std::string> aus;
    std::string text = lesen(ordner / "ascmhl" / name);
    for (std::size_t p = 0; (p = text.find("<pattern>", p)) != std::string::npos; p += 9)
      aus.push_back(text.substr(p + 9, text.find("</pattern>", p) - p - 9));
    return aus;
  };
  // The fixed patterns come first in every generation, followed by the inherited patterns, then
  // the generation's own, with each pattern kept once.
  const std::vector<std::string> fest = {".DS_Store", "._*", ".Spotlight-V100", ".fseventsd", ".Trashes", "ascmhl",
                                         "ascmhl/"};
  auto mit = [&](std::vector<std::string> dazu) {
    auto v = fest;
    v.insert(v.end(), dazu.begin(), dazu.end());
    return v;
  };
  fs::create_directories(ordner / "ascmhl");
  // A generation of another tool, numbered 9, and an older one of 2.
  std::ofstream(ordner / "ascmhl/0002_Card_old.mhl")
      << "<hashlist><processinfo><ignore><pattern>old</pattern></ignore></processinfo></hashlist>";
  // This one's patterns include a repeat, an empty one, one with a control character and one
  // already among the fixed patterns. Only "*.tmp" remains once.
  std::ofstream(ordner / "ascmhl/0009_Card_other.mhl")
      << "<hashlist xmlns=\"urn:ASC:MHL:v2.0\"><processinfo><ignore><pattern>.DS_Store</pattern>"
         "<pattern>*.tmp</pattern><pattern></pattern><pattern>bad\x01</pattern><pattern>*.tmp</pattern>"
         "</ignore></processinfo></hashlist>";
  // "*.tmp" is already inherited from 0009, so only "Card certificate.html" is added.
  std::vector<std::string> eigene = {"Card certificate.html", "*.tmp"};
  auto g = mhl_generation_schreiben(system_dateisystem(), ordner, karte, zeiten[0], "PC", "1", "transfer",
                                    mhl_immer_verifiziert, eigene);
  ASSERT_TRUE(g) << g.error();
  // Numbering goes on after the other tool's highest file, 0009.
  EXPECT_TRUE(g->dateiname.starts_with("0010_"));
  EXPECT_EQ(muster(g->dateiname), mit({"*.tmp", "Card certificate.html"}));

  // With no own patterns, this write carries exactly what generation 10 carried.
  g = mhl_generation_schreiben(system_dateisystem(), ordner, karte, zeiten[1], "PC", "1", "in-place",
                               mhl_immer_verifiziert);
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(muster(g->dateiname), mit({"*.tmp", "Card certificate.html"}));

  // The newest generation is cut off. It adds nothing, and no older one is used in its place, so
  // only the fixed patterns remain.
  std::ofstream(ordner / "ascmhl/0012_Card_broken.mhl") << "<hashlist><processinfo><ignore><pattern>x";
  g = mhl_generation_schreiben(system_dateisystem(), ordner, karte, zeiten[2], "PC", "1", "in-place",
                               mhl_immer_verifiziert);
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(muster(g->dateiname), fest);
}

}  // namespace
}  // namespace ovrel
