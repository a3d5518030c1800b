/*
 * Tests the account file's writer and reader. konto_schreiben writes a two-space-indented JSON
 * object with its keys in a fixed order and owner-only permissions, and uses "frameio.json.tmp"
 * beside the file on the way. konto_lesen accepts that object, or an array of the eight values in
 * the same order. The cases cover escaping, unknown keys, malformed input, wrong types and
 * out-of-range values. They also check that a failed write leaves the old file as it was.
 */
#include "frameio/konto.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "temp_ordner.h"

namespace ovrel {
namespace {

Konto beispiel() {
  // A quote, a backslash, a non-ASCII letter and a negative expiry, so that escaping and signed
  // numbers get exercised.
  return {"tok\"en", "ref", -5, "Anna Ö", "acc1", "proj1", "Film \\ A", "root1"};
}

std::string inhalt(const std::filesystem::path& p) {
  std::ifstream ein(p, std::ios::binary);
  std::ostringstream s;
  s << ein.rdbuf();
  return s.str();
}

TEST(Konto, WrittenOwnerOnlyInOrderAndReadBack) {
  test::TempOrdner ordner;
  auto datei = ordner / "frameio.json";
  konto_schreiben(beispiel(), datei);
  // No trailing newline follows the closing brace, and the quote and backslash come back escaped.
  EXPECT_EQ(inhalt(datei),
            "{\n  \"access_token\": \"tok\\\"en\",\n  \"refresh_token\": \"ref\",\n  \"laeuft_ab\": -5,\n"
            "  \"name\": \"Anna Ö\",\n  \"account_id\": \"acc1\",\n  \"projekt_id\": \"proj1\",\n"
            "  \"projekt_name\": \"Film \\\\ A\",\n  \"root_folder_id\": \"root1\"\n}");
  auto perms = std::filesystem::status(datei).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // After a successful write, no temporary file is left behind.
  EXPECT_FALSE(std::filesystem::exists(ordner / "frameio.json.tmp"));
  EXPECT_EQ(konto_lesen(datei), beispiel());
}

TEST(Konto, ArrayAndExtraKeysAreRead) {
  test::TempOrdner ordner;
  // Array values are read by position, in the same order as the object's keys.
  auto feld = ordner.datei("a.json", R"(["a","r",7,"n","acc","p","pn","root"])");
  EXPECT_EQ(konto_lesen(feld), (Konto{"a", "r", 7, "n", "acc", "p", "pn", "root"}));
  auto extra = ordner.datei("b.json", R"({"x":[1,{}],"root_folder_id":"root","projekt_name":"pn","projekt_id":"p",
      "account_id":"acc","name":"n","laeuft_ab":7,"refresh_token":"r","access_token":"a"})");
  ASSERT_TRUE(konto_lesen(extra));
  // Unknown keys are accepted on reading but are gone after a rewrite.
  konto_schreiben(*konto_lesen(extra), extra);
  EXPECT_EQ(inhalt(extra).find("\"x\""), std::string::npos);
}

TEST(Konto, MalformedFilesGiveNoAccount) {
  // The other six keys, so that each case below varies only access_token and laeuft_ab.
  const std::string rest = R"("refresh_token":"r","name":"n","account_id":"a","projekt_id":"p","projekt_name":"q","root_folder_id":"x")";
  const char* faelle[] = {
      "",                                                          // empty
      "{",                                                         // broken
      R"({"access_token":"a","laeuft_ab":1})",                     // keys missing
      "[\"a\",\"r\",1,\"n\",\"acc\",\"p\",\"pn\"]",                // seven values
      "\"text\"",                                                  // neither object nor array
  };
  test::TempOrdner ordner;
  for (const char* f : faelle) EXPECT_FALSE(konto_lesen(ordner.datei("f.json", f))) << f;
  const std::string objekte[] = {
      "{\"access_token\":\"a\",\"access_token\":\"b\",\"laeuft_ab\":1," + rest + "}",  // repeated
      "{\"access_token\":null,\"laeuft_ab\":1," + rest + "}",
      "{\"access_token\":\"a\",\"laeuft_ab\":1.5," + rest + "}",
      "{\"access_token\":\"a\",\"laeuft_ab\":\"1\"," + rest + "}",
      "{\"access_token\":\"a\",\"laeuft_ab\":9223372036854775808," + rest + "}",
      "{\"access_token\":\"a\",\"laeuft_ab\":1," + rest + "} x",
  };
  for (const auto& f : objekte) EXPECT_FALSE(konto_lesen(ordner.datei("g.json", f))) << f;
  // An empty access token and the smallest int64, -2^63, are both accepted.
  EXPECT_TRUE(konto_lesen(ordner.datei("h.json", "{\"access_token\":\"\",\"laeuft_ab\":-9223372036854775808," + rest + "}")));
  EXPECT_FALSE(konto_lesen(ordner / "fehlt.json"));
}

TEST(Konto, FailedWriteKeepsTheOldFile) {
  test::TempOrdner ordner;
  auto datei = ordner / "frameio.json";
  konto_schreiben(beispiel(), datei);
  // A folder in place of the temporary file blocks the write, and the old content survives.
  std::filesystem::create_directory(ordner / "frameio.json.tmp");  // the temporary file can't be made
  Konto anders = beispiel();
  anders.projekt_id = "neu";
  konto_schreiben(anders, datei);
  EXPECT_EQ(konto_lesen(datei), beispiel());
}

TEST(Konto, AReadOnlyFileKeepsItsContentAndTheWriteSaysWhy) {
  test::TempOrdner ordner;
  auto datei = ordner / "frameio.json";
  ASSERT_TRUE(konto_schreiben(beispiel(), datei));
  const std::string vorher = test::lesen(datei);
  Konto anders = beispiel();
  anders.projekt_id = "neu";
  // Read-only and no permissions at all give the same error; the permissions stay as set and no
  // temporary file remains.
  for (auto rechte : {std::filesystem::perms::owner_read, std::filesystem::perms::none}) {
    std::filesystem::permissions(datei, rechte);
    auto e = konto_schreiben(anders, datei);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), datei.string() + ": the file is read-only");
    EXPECT_EQ(test::lesen(datei), vorher);
    EXPECT_EQ(std::filesystem::status(datei).permissions(), rechte);
    EXPECT_FALSE(std::filesystem::exists(ordner / "frameio.json.tmp"));
  }
  // Once write permission is back, the same account writes and reads back.
  std::filesystem::permissions(datei, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(konto_schreiben(anders, datei));
  EXPECT_EQ(konto_lesen(datei), anders);
}

}  // namespace
}  // namespace ovrel
