/*
 * Tests the hasher set: hasher_anlegen builds one hasher per listed algorithm, hasher_fuettern
 * feeds bytes, and hasher_abschliessen returns (algorithm, text) pairs. Every algorithm is
 * compared with the output of system tools at sizes around internal block edges and 8 MiB. Results
 * must match however the data is chunked. The tests also check that list order and duplicates are
 * kept and that every text has its fixed width. xxh3 comes from its own stream, Xxh3Strom.
 */
#include "offload/hasher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>

#include "offload/c4.h"
#include "offload/datei_pruefsummen.h"
#include "temp_ordner.h"
#include "werkzeug_hashes.h"

namespace ovrel {
namespace {

// Seeded, so each size gets reproducible bytes that differ from the other sizes.
std::string zufallsdaten(std::size_t n, unsigned saat) {
  std::mt19937_64 gen(saat);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

std::span<const std::byte> bytes(std::string_view s) { return std::as_bytes(std::span(s)); }

// Feeds all algorithms `stueck` bytes at a time, with the last chunk shorter. Empty data is fed
// one empty span so the empty-feed path runs too.
std::vector<Pruefwert> in_stuecken(std::string_view daten, std::size_t stueck) {
  auto satz = hasher_anlegen(alle_pruefsummen);
  for (std::size_t i = 0; i < daten.size(); i += stueck)
    hasher_fuettern(satz, bytes(daten.substr(i, stueck)));
  if (daten.empty()) hasher_fuettern(satz, {});
  return hasher_abschliessen(std::move(satz));
}

// Every algorithm against the reference tools, over sizes that cover the
// short-input paths and the 8 MiB block edges, with the data fed in chunks.
TEST(Hasher, MatchesReferenceToolsForSizesAndChunkings) {
  test::TempOrdner tmp;
  const std::size_t mib8 = 8 * 1024 * 1024;
  for (std::size_t groesse : {0ul, 1ul, 3ul, 15ul, 16ul, 63ul, 64ul, 65ul, 129ul, 240ul, 241ul,
                              4096ul, mib8, mib8 + 1}) {
    SCOPED_TRACE(groesse);
    std::string daten = zufallsdaten(groesse, static_cast<unsigned>(groesse));
    auto datei = tmp.datei("d" + std::to_string(groesse), daten);

    // A chunk longer than the data means one feed of everything, the reference for the chunked
    // runs below.
    auto werte = in_stuecken(daten, daten.size() + 1);
    ASSERT_EQ(werte.size(), 8u);
    std::map<Pruefsumme, std::string> text;
    for (auto& [art, t] : werte) text[art] = t;
    EXPECT_EQ(text[Pruefsumme::Md5], test::werkzeug_hash("md5sum", datei, 32));
    EXPECT_EQ(text[Pruefsumme::Sha1], test::werkzeug_hash("sha1sum", datei, 40));
    EXPECT_EQ(text[Pruefsumme::Sha256], test::werkzeug_hash("sha256sum", datei, 64));
    EXPECT_EQ(text[Pruefsumme::Sha512], test::werkzeug_hash("sha512sum", datei, 128));
    EXPECT_EQ(text[Pruefsumme::Xxh32], test::werkzeug_hash("xxhsum -H0", datei, 8));
    EXPECT_EQ(text[Pruefsumme::Xxh64], test::werkzeug_hash("xxhsum -H1", datei, 16));
    EXPECT_EQ(text[Pruefsumme::Xxh128], test::werkzeug_hash("xxhsum -H2", datei, 32));
    EXPECT_EQ(text[Pruefsumme::C4], c4_id(daten));
    if (groesse == 0) {  // no reference tool for C4: its published value of nothing
      EXPECT_EQ(text[Pruefsumme::C4],
                "c459dsjfscH38cYeXXYogktxf4Cd9ibshE3BHUo6a58hBXmRQdZrAkZzsWcbWtDg5oQstpDuni4Hirj75GEmTc1sFT");
    }

    // xxh3 is printed as 16 zero-padded lowercase hex digits to match the tool's output.
    Xxh3Strom xxh3;
    xxh3.fuettern(bytes(daten));
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(xxh3.wert()));
    EXPECT_EQ(hex, test::werkzeug_hash("xxhsum -H3", datei, 16));

    // Each chunk size, including 1 byte and the full 8 MiB, must give exactly the single-feed
    // values.
    if (groesse <= 4096 || groesse == mib8 + 1) {
      for (std::size_t stueck : {1ul, 63ul, 64ul, 65ul, 4096ul, mib8})
        EXPECT_EQ(in_stuecken(daten, stueck), werte) << "chunk " << stueck;
    }
  }
}

TEST(Hasher, ListOrderAndRepeatsAreKept) {
  // Sha512 is listed twice: both entries are kept in place and must carry equal values.
  std::vector<Pruefsumme> liste{Pruefsumme::Sha512, Pruefsumme::C4, Pruefsumme::Sha512};
  auto satz = hasher_anlegen(liste);
  hasher_fuettern(satz, bytes("media-hash-list"));
  auto werte = hasher_abschliessen(std::move(satz));
  ASSERT_EQ(werte.size(), 3u);
  EXPECT_EQ(werte[0].first, Pruefsumme::Sha512);
  EXPECT_EQ(werte[1].first, Pruefsumme::C4);
  EXPECT_EQ(werte[0], werte[2]);
  EXPECT_EQ(werte[1].second,
            "c456LycWwpMMS7VDZEKvYv2L1uJS6s4qAFnaJdnQiy5JVbBFZMA8aLDS6SPaJjLqxXH4qZdnbuktopMt9frtC2qL1R");
  // An empty list yields no values at all.
  EXPECT_TRUE(hasher_abschliessen(hasher_anlegen({})).empty());
}

TEST(Hasher, ShortValuesArePaddedToFullWidth) {
  // Lengths are fixed whatever the value; spot-check all eight on many inputs.
  const std::map<Pruefsumme, std::size_t> laenge{
      {Pruefsumme::Md5, 32},   {Pruefsumme::Sha1, 40},  {Pruefsumme::Sha256, 64},
      {Pruefsumme::Sha512, 128}, {Pruefsumme::Xxh32, 8}, {Pruefsumme::Xxh64, 16},
      {Pruefsumme::Xxh128, 32}, {Pruefsumme::C4, 90}};
  // Short decimal strings fed 7 bytes at a time. Many values have leading zeros, which must still
  // appear in full.
  for (int i = 0; i < 300; ++i)
    for (auto& [art, text] : in_stuecken(std::to_string(i), 7)) EXPECT_EQ(text.size(), laenge.at(art));
}

}  // namespace
}  // namespace ovrel
