/*
 * Tests reading a card folder's check reference. xxh3_lesen turns a hex text into a 64-bit value
 * or an error text. referenz_lesen picks, from the generation files in the folder's ascmhl
 * directory, the entries a check compares against, and fails with a text naming the file when they
 * can't serve. Both are driven by case tables run in a loop, each case under SCOPED_TRACE so that
 * a failure names it.
 */
#include "sync/pruefreferenz.h"

#include <gtest/gtest.h>

#include "karten_bau.h"

namespace ovrel {
namespace {

TEST(Pruefreferenz, Xxh3Values) {
  struct Fall {
    std::string text;
    std::expected<std::uint64_t, std::string> wert;
  };
  // Rules from the cases: hexadecimal without prefix and in either case, an optional leading '+',
  // and leading zeros beyond 16 digits ("00000000000000001" is 17 digits and reads as 1).
  // Seventeen significant digits overflow. A lone sign, '-', "0x", a leading space or a non-hex
  // letter is an invalid digit, and an empty text has its own message.
  const std::vector<Fall> faelle = {
      {"00ff", 0xff},
      {"+AbC", 0xabc},
      {"ffffffffffffffff", 0xffffffffffffffff},
      {"00000000000000001", 1},
      {"", std::unexpected("cannot parse integer from empty string")},
      {"+", std::unexpected("invalid digit found in string")},
      {"-1", std::unexpected("invalid digit found in string")},
      {"0x12", std::unexpected("invalid digit found in string")},
      {" 12", std::unexpected("invalid digit found in string")},
      {"10000000000000000", std::unexpected("number too large to fit in target type")},
      {"1000000000000000g", std::unexpected("invalid digit found in string")},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.text);
    EXPECT_EQ(xxh3_lesen(f.text), f.wert);
  }
}

// Builds one <hash> block with the given path and hash elements; size defaults to 1.
std::string eintrag(const std::string& pfad, const std::string& hashes, int groesse = 1) {
  return "<hash><path size=\"" + std::to_string(groesse) + "\">" + pfad + "</path>" + hashes + "</hash>";
}

TEST(Pruefreferenz, WhichGenerationAndWhichErrors) {
  struct Fall {
    const char* name;
    std::vector<std::pair<std::string, std::string>> generationen;  // file name, entries
    std::string fehler;  // "{g}" is the ascmhl folder; empty: success
    std::vector<std::string> pfade;
  };
  // From the cases: the first generation holding any xxh3 entry is the reference (in the first
  // case 0002's "b"), and later ones are never parsed, so their bad values don't matter. Entries
  // without xxh3 are dropped, and spaces around a value or in a path are kept or accepted. An
  // empty xxh3 is no value; with none anywhere the error names the first file. Climbing or
  // absolute paths are unsafe, and no generation file gives "no ASC MHL file".
  const std::vector<Fall> faelle = {
      {"md5 only first, xxh3 second",
       {{"0001_a.mhl", eintrag("a", "<md5>11</md5>")}, {"0002_a.mhl", eintrag("b", "<xxh3>2</xxh3>")}},
       "",
       {"b"}},
      {"later generations are not read",
       {{"0001_a.mhl", eintrag("a", "<xxh3>1</xxh3>")}, {"0002_a.mhl", eintrag("c", "<xxh3>zz</xxh3>")}},
       "",
       {"a"}},
      {"entries without xxh3 left out",
       {{"0001_a.mhl", eintrag("a", "<md5>1</md5>") + eintrag(" take.wav", "<xxh3> 2 </xxh3>")}},
       "",
       {" take.wav"}},
      {"an empty value is no value", {{"0001_a.mhl", eintrag("a", "<xxh3></xxh3><md5>1</md5>")}},
       "{g}/0001_a.mhl: no hashes", {}},
      {"bad digit", {{"0001_a.mhl", eintrag("a", "<xxh3>xyz</xxh3>")}},
       "{g}/0001_a.mhl: invalid digit found in string", {}},
      {"too large", {{"0001_a.mhl", eintrag("a", "<xxh3>1ffffffffffffffff</xxh3>")}},
       "{g}/0001_a.mhl: number too large to fit in target type", {}},
      {"no hashes anywhere", {{"0001_a.mhl", eintrag("a", "<md5>1</md5>")}, {"0002_a.mhl", ""}},
       "{g}/0001_a.mhl: no hashes", {}},
      {"unsafe path", {{"0001_a.mhl", eintrag("../../etc/passwd", "<xxh3>1</xxh3>")}},
       "{g}/0001_a.mhl: unsafe path ../../etc/passwd", {}},
      {"absolute path", {{"0001_a.mhl", eintrag("/etc/passwd", "<xxh3>1</xxh3>")}},
       "{g}/0001_a.mhl: unsafe path /etc/passwd", {}},
      {"no generation", {}, "no ASC MHL file", {}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    test::TempOrdner t;
    // ascmhl exists even in the "no generation" case, so that case covers an empty history
    // directory.
    std::filesystem::create_directories(t / "K/ascmhl");
    for (const auto& [name, eintraege] : f.generationen) test::generation_schreiben(t / "K", name, eintraege);
    auto r = referenz_lesen(t / "K", system_dateisystem());
    std::string fehler = f.fehler;
    // Expected errors hold the temporary path, so "{g}" is replaced by the real ascmhl folder
    // first.
    if (auto stelle = fehler.find("{g}"); stelle != std::string::npos)
      fehler.replace(stelle, 3, (t / "K/ascmhl").string());
    if (!fehler.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), fehler);
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    std::vector<std::string> pfade;
    for (const auto& e : *r) pfade.push_back(e.pfad);
    EXPECT_EQ(pfade, f.pfade);
  }
}

TEST(Pruefreferenz, GenerationThatIsNotUtf8) {
  test::TempOrdner t;
  // The path carries a byte that is not valid UTF-8.
  test::generation_schreiben(t / "K", "0001_a.mhl", eintrag("a\xff", "<xxh3>1</xxh3>"));
  auto r = referenz_lesen(t / "K", system_dateisystem());
  ASSERT_FALSE(r);
  // Such a byte fails the whole read with this message instead of dropping only that entry.
  EXPECT_EQ(r.error(), "stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace ovrel
