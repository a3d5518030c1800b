// Real card folders written through the ASC MHL writer, checked against the
// published schemas with xmllint and against the command-line hash tools.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <xxhash.h>

#include <fmt/format.h>

#include "mhl/mhl_generation.h"
#include "mhl/mhl_lesen.h"
#include "mhl_test_hilfen.h"
#include "offload/c4.h"
#include "temp_ordner.h"
#include "werkzeug_hashes.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using test::lesen;
using test::utc;

// Hashes the bytes in one call; n receives the digest's real length (16 bytes for MD5, 20 for
// SHA-1, 32 for SHA-256, 64 for SHA-512), and only those bytes reach digest_hex.
std::string digest(const EVP_MD* art, std::string_view daten) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(daten.data(), daten.size(), d, &n, art, nullptr);
  return digest_hex({d, n});
}

// The record the copy engine makes of one file, every optional algorithm
// chosen, in the order of the algorithm list.
Dateieintrag eintrag_von(const fs::path& karte, std::string_view rel) {
  // Reads the file once and hashes the same bytes with every algorithm. The modification time is
  // fixed rather than taken from the file, and XXH3 64 goes in its own field, not in the list.
  std::string daten = lesen(karte / rel);
  // XXH128 is written high half first, 16 hex digits each, which is the 32-digit form compared
  // with xxhsum -H2 below.
  XXH128_hash_t h128 = XXH3_128bits(daten.data(), daten.size());
  return {std::string(rel),
          daten.size(),
          utc(2025, 3, 14, 8, 30, 0, 123'000'000),
          XXH3_64bits(daten.data(), daten.size()),
          {{Pruefsumme::Md5, digest(EVP_md5(), daten)},
           {Pruefsumme::Sha1, digest(EVP_sha1(), daten)},
           {Pruefsumme::Sha256, digest(EVP_sha256(), daten)},
           {Pruefsumme::Sha512, digest(EVP_sha512(), daten)},
           {Pruefsumme::Xxh32, fmt::format("{:08x}", XXH32(daten.data(), daten.size(), 0))},
           {Pruefsumme::Xxh64, fmt::format("{:016x}", XXH64(daten.data(), daten.size(), 0))},
           {Pruefsumme::Xxh128, fmt::format("{:016x}{:016x}", h128.high64, h128.low64)},
           {Pruefsumme::C4, c4_id(daten)}}};
}

// Returns the first hash recorded under that name; "(none)" for an absent one makes a failed
// comparison print readably.
std::string wert(const MhlEintrag& e, std::string_view name) {
  for (const auto& [n, w] : e.hashes)
    if (n == name) return w;
  return "(none)";
}

// Writes three generations into one card folder, validates every file against the schemas, then
// reads the history back and checks each hash independently.
TEST(MhlSchema, CardWithEveryAlgorithmValidatesAndMatchesTheTools) {
  // Without xmllint every schema verdict below would fail for the wrong reason, so the test stops
  // here with a plain message.
  ASSERT_EQ(test::ausfuehren("xmllint --version").status, 0) << "xmllint is needed";
  test::TempOrdner tmp;
  const fs::path karte = tmp / "Anna & \"Bob\" <B> Card 01";
  const std::vector<std::string> dateien = {
      "A001/CLIP 0001.mov",
      "A001/Tom & Jerry <1>.mov",
      "A001/\"quoted\" 'single'.wav",
      "A001/Müller Çé 日本.mxf",
      "A001/empty.bin",
      "A001/deep/er/still/nested.txt",
      "top level.txt",
  };
  std::vector<Dateieintrag> eintraege;
  for (std::size_t i = 0; i < dateien.size(); ++i) {
    // File i gets 1000*i+17 copies of one letter, e.g. i=0 gives 17 'a's and i=6 gives 6017 'g's;
    // empty.bin (i=4) stays empty to cover hashes of zero bytes.
    std::string inhalt = dateien[i] == "A001/empty.bin" ? "" : std::string(1000 * i + 17, char('a' + i));
    tmp.datei(karte.filename().string() + "/" + dateien[i], inhalt);
    eintraege.push_back(eintrag_von(karte, dateien[i]));
  }

  // The first generation marks every hash verified and uses a host name with an ampersand and
  // angle brackets, which must still yield a valid file.
  auto erste = mhl_generation_schreiben(system_dateisystem(), karte, eintraege, utc(2025, 3, 14, 9, 0, 0), "EDIT & <PC>",
                                        "0.1.0", "transfer", mhl_immer_verifiziert);
  ASSERT_TRUE(erste) << erste.error();
  std::set<std::string> alle(dateien.begin(), dateien.end());
  auto zweite = mhl_generation_schreiben(
      system_dateisystem(), karte, eintraege, utc(2025, 3, 15, 9, 0, 0), "EDIT-PC", "0.1.0", "in-place",
      [&](const Dateieintrag& d) { return mhl_aktion(alle, d); });
  ASSERT_TRUE(zweite) << zweite.error();
  // A generation with no files is the case where the hashes element is left out, which must still
  // validate.
  auto leer = mhl_generation_schreiben(system_dateisystem(), karte, {}, utc(2025, 3, 16, 9, 0, 0), "EDIT-PC", "0.1.0",
                                       "in-place", mhl_immer_verifiziert);
  ASSERT_TRUE(leer) << leer.error();

  const fs::path ordner = karte / "ascmhl";
  // Each result names its file and carries its C4 ID, which must be the ID of the bytes actually
  // on disk.
  for (const auto& g : {*erste, *zweite, *leer}) {
    auto urteil = test::xmllint(ordner / g.dateiname, "ASCMHL.xsd");
    EXPECT_EQ(urteil.status, 0) << g.dateiname << "\n" << urteil.text;
    EXPECT_EQ(g.c4, c4_id(lesen(ordner / g.dateiname)));
  }
  auto urteil = test::xmllint(ordner / "ascmhl_chain.xml", "ASCMHLDirectory.xsd");
  EXPECT_EQ(urteil.status, 0) << urteil.text;

  // The loop matches read entries to dateien by index, so the read history must keep the order the
  // files were listed in.
  auto gelesen = mhl_lesen(system_dateisystem(), karte);
  ASSERT_TRUE(gelesen) << gelesen.error();
  ASSERT_EQ(gelesen->size(), dateien.size());
  for (std::size_t i = 0; i < dateien.size(); ++i) {
    const MhlEintrag& e = (*gelesen)[i];
    const fs::path datei = karte / dateien[i];
    SCOPED_TRACE(dateien[i]);
    EXPECT_EQ(e.path, dateien[i]);
    EXPECT_EQ(e.size, fs::file_size(datei));
    // Each value is checked against the usual tool: xxhsum -H3 for XXH3 64, -H1 for XXH64, -H2 for
    // XXH128, then md5sum and sha1sum; C4 is compared with c4_id.
    EXPECT_EQ(wert(e, "xxh3"), test::werkzeug_hash("xxhsum -H3", datei, 16));
    EXPECT_EQ(wert(e, "xxh64"), test::werkzeug_hash("xxhsum -H1", datei, 16));
    EXPECT_EQ(wert(e, "xxh128"), test::werkzeug_hash("xxhsum -H2", datei, 32));
    EXPECT_EQ(wert(e, "md5"), test::werkzeug_hash("md5sum", datei, 32));
    EXPECT_EQ(wert(e, "sha1"), test::werkzeug_hash("sha1sum", datei, 40));
    EXPECT_EQ(wert(e, "c4"), c4_id(lesen(datei)));
    std::vector<std::string> namen;
    for (const auto& [n, w] : e.hashes) namen.push_back(n);
    // Although eintrag_von lists eight algorithms, only these six are recorded, in this fixed
    // order; SHA-256, SHA-512 and XXH32 are left out.
    EXPECT_EQ(namen, (std::vector<std::string>{"c4", "md5", "sha1", "xxh128", "xxh3", "xxh64"}));
  }
}

TEST(MhlSchema, HandMadeHistoriesOfAnotherToolAreValid) {
  // The fixtures stand for files another ASC MHL tool wrote; they must be
  // real ASC MHL to be worth reading.
  const fs::path fixtures = fs::path(OVREL_SOURCE_DIR) / "tests/mhl/fixtures";
  // Two generations numbered 0001 and 0002 form one history; each is checked against ASCMHL.xsd
  // before the chain file is checked against the directory schema.
  for (const char* name : {"fremd/ascmhl/0001_Fremd_2024-11-02_101500Z.mhl",
                           "fremd/ascmhl/0002_Fremd_2024-11-03_080000Z.mhl"}) {
    auto urteil = test::xmllint(fixtures / name, "ASCMHL.xsd");
    EXPECT_EQ(urteil.status, 0) << name << "\n" << urteil.text;
  }
  auto urteil = test::xmllint(fixtures / "fremd/ascmhl/ascmhl_chain.xml", "ASCMHLDirectory.xsd");
  EXPECT_EQ(urteil.status, 0) << urteil.text;
}

}  // namespace
}  // namespace ovrel
