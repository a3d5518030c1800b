/*
 * Tests the pairing record end to end. kopplung_aus_text turns text into a Kopplung or nothing,
 * kopplung_lesen does the same for a file, kopplung_schreiben writes a file, and kopplung_erzeugen
 * fills a new record from a random source. The parser takes the three fields as a JSON object or
 * as a three-item array, and rejects any other shape. Writing goes through a sibling
 * "companion.json.tmp" file, leaves the file at mode 0600, and keeps the old file if the write
 * fails.
 */
#include "companion/kopplung.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "temp_ordner.h"
#include "zufall_fake.h"

namespace ovrel {
namespace {

// The mac is 32 lowercase hex digits, and secret and key are 64 each. The rejected cases below
// change exactly these lengths and the set of characters.
const std::string mac(32, 'a');
const std::string sec(64, 'b');
const std::string key(64, 'c');

// The helpers build JSON by hand without escaping, so the values passed in must not contain quotes
// or backslashes.
std::string objekt(const std::string& innen) { return "{" + innen + "}"; }
std::string feld(const std::string& name, const std::string& wert) { return "\"" + name + "\": \"" + wert + "\""; }

TEST(KopplungLesen, ValidRecords) {
  const Kopplung erwartet{mac, sec, key};
  // Accepted shapes: a pretty-printed object, members in another order, an extra member with a
  // nested value (skipped), whitespace around the object, and a positional array in the order mac,
  // secret, key.
  const std::string faelle[] = {
      "{\n  " + feld("mac_id", mac) + ",\n  " + feld("secret", sec) + ",\n  " + feld("key", key) + "\n}",
      objekt(feld("key", key) + "," + feld("mac_id", mac) + "," + feld("secret", sec)),
      objekt(feld("mac_id", mac) + "," + feld("secret", sec) + "," + feld("key", key) + ",\"extra\": [1, {}]"),
      " \t\r\n" + objekt(feld("mac_id", mac) + "," + feld("secret", sec) + "," + feld("key", key)) + "\n",
      "[\"" + mac + "\",\"" + sec + "\",\"" + key + "\"]",
  };
  for (const std::string& text : faelle) EXPECT_EQ(kopplung_aus_text(text), erwartet) << text;
}

TEST(KopplungLesen, AnythingElseIsNotPaired) {
  const std::string alle = feld("mac_id", mac) + "," + feld("secret", sec) + "," + feld("key", key);
  // Rejected shapes: empty text, leading bytes before the brace, a missing field, a repeated key,
  // a non-string key value, text after the object, two objects, arrays of two or four items, and a
  // bare string.
  const std::string faelle[] = {
      "",
      "\xEF\xBB\xBF" + objekt(alle),
      objekt(feld("mac_id", mac) + "," + feld("secret", sec)),
      objekt(alle + "," + feld("key", key)),
      objekt(feld("mac_id", mac) + "," + feld("secret", sec) + ",\"key\": 5"),
      objekt(alle) + " x",
      objekt(alle) + objekt(alle),
      "[\"" + mac + "\",\"" + sec + "\"]",
      "[\"" + mac + "\",\"" + sec + "\",\"" + key + "\",\"" + key + "\"]",
      "\"" + mac + "\"",
      // Wrong lengths, upper case, not hex: a hand-edited file is not a record.
      objekt(feld("mac_id", mac + "a") + "," + feld("secret", sec) + "," + feld("key", key)),
      objekt(feld("mac_id", mac) + "," + feld("secret", sec.substr(2)) + "," + feld("key", key)),
      objekt(feld("mac_id", mac) + "," + feld("secret", sec) + "," + feld("key", std::string(64, 'C'))),
      objekt(feld("mac_id", mac) + "," + feld("secret", sec) + "," + feld("key", std::string(62, 'c') + "zz")),
      objekt(feld("mac_id", "") + "," + feld("secret", sec) + "," + feld("key", key)),
  };
  for (const std::string& text : faelle) EXPECT_FALSE(kopplung_aus_text(text)) << text;
}

TEST(KopplungLesen, MissingOrNotUtf8FileIsNone) {
  test::TempOrdner ordner;
  // A file that does not exist reads as "not paired" rather than as an error.
  EXPECT_FALSE(kopplung_lesen(ordner / "companion.json"));
  // The three fields are valid and only the extra member holds the byte 0xFF, which is never valid
  // UTF-8. The whole file still reads as not paired, even though that member would otherwise be
  // skipped.
  auto datei = ordner.datei("companion.json", objekt(feld("mac_id", mac) + "," + feld("secret", sec) + "," +
                                                     feld("key", key) + ",\"x\": \"\xff\""));
  EXPECT_FALSE(kopplung_lesen(datei));
}

TEST(KopplungSchreiben, PrettyOwnerOnlyAndReadsBack) {
  test::TempOrdner ordner;
  auto datei = kopplung_pfad(ordner.pfad());
  EXPECT_EQ(datei.filename(), "companion.json");
  // An old file with mode 0644 and a leftover temp file with mode 0666 show that the write ends at
  // 0600 whatever the old modes were, and that it removes the temp name.
  ordner.datei("companion.json", "alt");
  ::chmod(datei.c_str(), 0644);
  ordner.datei("companion.json.tmp", "liegengeblieben");
  ::chmod((ordner / "companion.json.tmp").c_str(), 0666);

  Kopplung k{mac, sec, key};
  ASSERT_TRUE(kopplung_schreiben(datei, k));
  std::ifstream in(datei);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // Exact layout: two-space indent, members in the order mac_id, secret, key, and no newline at
  // the end.
  EXPECT_EQ(text, "{\n  \"mac_id\": \"" + mac + "\",\n  \"secret\": \"" + sec + "\",\n  \"key\": \"" + key + "\"\n}");
  struct stat st;
  ASSERT_EQ(::stat(datei.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(ordner / "companion.json.tmp"));
  EXPECT_EQ(kopplung_lesen(datei), k);
}

TEST(KopplungSchreiben, AFailedWriteLeavesTheOldFile) {
  test::TempOrdner ordner;
  auto datei = ordner.datei("companion.json", "alt");
  // A non-empty directory in the temp file's place means the temp file can be neither created nor
  // removed, so the write has to fail before it touches the real file.
  std::filesystem::create_directory(ordner / "companion.json.tmp");
  ordner.datei("companion.json.tmp/x", "");
  auto ok = kopplung_schreiben(datei, Kopplung{mac, sec, key});
  ASSERT_FALSE(ok);
  // The error text starts with the temp path followed by ": ".
  EXPECT_TRUE(ok.error().starts_with((ordner / "companion.json.tmp").string() + ": ")) << ok.error();
  std::ifstream in(datei);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "alt");
}

TEST(KopplungErzeugen, FreshHexFromTheRandomSource) {
  auto a = kopplung_erzeugen();
  auto b = kopplung_erzeugen();
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  // The round trip through kopplung_text shows that the generated values have exactly the lengths
  // and hex digits the parser accepts.
  EXPECT_EQ(kopplung_aus_text(kopplung_text(*a)), a);
  EXPECT_NE(a->mac_id, b->mac_id);
  EXPECT_NE(a->secret, a->key);

  // ZufallBisAufruf(3) answers two calls from the system source and fails from the third call on.
  // Generation therefore fails part-way through and passes on the source's error, which starts
  // with "Zufallszahlen".
  test::ZufallBisAufruf bricht(3);
  auto c = kopplung_erzeugen(bricht);
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().starts_with("Zufallszahlen")) << c.error();
}

}  // namespace
}  // namespace ovrel
