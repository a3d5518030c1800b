// The names an exFAT drive makes one, against the check that refuses them:
// the up-case table is read from a volume mkfs.exfat formats now, and every
// pair of it is also asked of a mounted drive itself (exfat-fuse).
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mount_fixture.h"
#include "offload/namenskollision.h"
#include "platform/grossschreibung.h"
#include "shell.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

std::uint64_t zahl(const std::string& b, std::size_t stelle, int bytes) {
  std::uint64_t z = 0;
  for (int i = bytes - 1; i >= 0; --i) z = (z << 8) | static_cast<unsigned char>(b[stelle + static_cast<std::size_t>(i)]);
  return z;
}

// The up-case table of the exFAT image `bild` (its root folder's up-case
// entry, the table unpacked): for each character of the plane its upper
// case. Empty when the image holds none.
std::vector<char32_t> upcase_tabelle(const fs::path& bild) {
  std::ifstream f(bild, std::ios::binary);
  const std::string b{std::istreambuf_iterator<char>(f), {}};
  if (b.size() < 512) return {};
  const std::uint64_t sektor = 1ull << static_cast<unsigned char>(b[108]);
  const std::uint64_t cluster = sektor << static_cast<unsigned char>(b[109]);
  const std::uint64_t heap = zahl(b, 88, 4) * sektor;
  auto stelle = [&](std::uint64_t c) { return heap + (c - 2) * cluster; };
  const std::uint64_t wurzel = stelle(zahl(b, 96, 4));
  for (std::uint64_t e = wurzel; e + 32 <= wurzel + cluster && e + 32 <= b.size(); e += 32) {
    if (static_cast<unsigned char>(b[e]) != 0x82) continue;
    const std::uint64_t anfang = stelle(zahl(b, e + 20, 4)), laenge = zahl(b, e + 24, 8);
    if (anfang + laenge > b.size()) return {};
    std::vector<char32_t> tabelle;
    for (std::uint64_t i = 0; i + 1 < laenge; i += 2) {
      const char32_t wert = static_cast<char32_t>(zahl(b, anfang + i, 2));
      // 0xFFFF and a count: that many characters that stay as they are.
      if (wert == 0xFFFF && i + 3 < laenge) {
        const std::uint64_t anzahl = zahl(b, anfang + i + 2, 2);
        for (std::uint64_t k = 0; k < anzahl; ++k) tabelle.push_back(static_cast<char32_t>(tabelle.size()));
        i += 2;
      } else {
        tabelle.push_back(wert);
      }
    }
    return tabelle;
  }
  return {};
}

// The table of a volume formatted now.
std::vector<char32_t> heutige_tabelle(const test::TempOrdner& t) {
  const fs::path bild = t / "exfat.img";
  auto aus = test::ausfuehren("truncate -s 16M " + test::shell_wort(bild) + " && mkfs.exfat " + test::shell_wort(bild));
  EXPECT_EQ(aus.status, 0) << aus.text;
  return upcase_tabelle(bild);
}

bool ersatzzeichen(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Every character of the plane folds as the drive's table says, so every
// pair the drive makes one is refused and none it keeps apart: among them
// the circled letters and small Roman numerals, which the Unicode simple
// mappings leave alone, and letters those fold and the table doesn't.
// "ß" and "SS", "ı" and "I", "ſ" and "S" stay two; "É" and "é" are one.
TEST(ExfatFaltung, EveryPairOfTheVolumesUpCaseTableIsOneNameAndNoOther) {
  if (test::ausfuehren("command -v mkfs.exfat").status != 0) GTEST_SKIP() << "mkfs.exfat is not installed";
  test::TempOrdner t;
  const auto tabelle = heutige_tabelle(t);
  ASSERT_EQ(tabelle.size(), 0x10000u);
  std::size_t paare = 0, nur_unicode = 0;
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    if (ersatzzeichen(c)) continue;
    const char32_t gross = tabelle[c];
    ASSERT_EQ(exfat_gross(utf8(c)), utf8(gross)) << "U+" << std::hex << static_cast<std::uint32_t>(c);
    const std::vector<fs::path> namen{"DCIM/100X/" + utf8(c) + ".MOV", "DCIM/100X/" + utf8(gross) + ".MOV"};
    if (gross != c) {
      ++paare;
      EXPECT_EQ(gross_kollision(namen, Namensart::exfat), (std::pair{namen[0], namen[1]}))
          << "U+" << std::hex << static_cast<std::uint32_t>(c);
    }
    // A letter the other drives' fold takes to another that exFAT keeps apart.
    const std::string anders = zeichenweise_gross(utf8(c));
    if (anders != utf8(c) && gross == c && exfat_gross(anders) != utf8(c)) {
      ++nur_unicode;
      EXPECT_EQ(gross_kollision({"A/" + utf8(c), "A/" + anders}, Namensart::exfat), std::nullopt)
          << "U+" << std::hex << static_cast<std::uint32_t>(c);
    }
  }
  EXPECT_GT(paare, 800u);
  EXPECT_GT(nur_unicode, 0u);

  struct Fall {
    const char* a;
    const char* b;
    bool eins;
  };
  const Fall faelle[] = {
      {"Ⓐ.MOV", "ⓐ.MOV", true},   {"ⅰ.WAV", "Ⅰ.WAV", true},  {"É.mov", "é.mov", true},
      {"A001.MOV", "a001.mov", true}, {"ΣΑΣ", "σας", true},   {"Straße_01.WAV", "STRASSE_01.WAV", false},
      {"Straße", "STRAßE", true},  {"ı", "I", false},         {"ſ", "S", false},
      {"ǅ", "Ǆ", false},           {"\U00010428", "\U00010400", false},
  };
  for (const auto& [a, b, eins] : faelle) {
    auto paar = gross_kollision({fs::path("TON") / a, fs::path("TON") / b}, Namensart::exfat);
    EXPECT_EQ(paar.has_value(), eins) << a << " / " << b;
  }
}

// The drive itself, mounted: each pair of the table answers as one file,
// and the letters only the Unicode fold takes together are two.
TEST(ExfatFaltung, AMountedDriveMakesThePairsOneAsTheTableSays) {
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse: FUSE is not available here";
  if (test::ausfuehren("command -v mount.exfat-fuse").status != 0) GTEST_SKIP() << "exfat-fuse is not installed";
  test::TempOrdner t;
  const auto tabelle = heutige_tabelle(t);
  ASSERT_EQ(tabelle.size(), 0x10000u);
  test::TestMount laufwerk(test::Abbild{.typ = "exfat", .label = "PAIRS", .megabytes = 64});
  ASSERT_TRUE(laufwerk.ok()) << laufwerk.fehler();
  const fs::path o = laufwerk.ziel();
  std::size_t paare = 0;
  for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
    if (ersatzzeichen(c)) continue;
    const std::string hex = fmt::format("{:04X}_", static_cast<std::uint32_t>(c));
    const std::string anders = zeichenweise_gross(utf8(c));
    const bool eins = tabelle[c] != c;
    if (!eins && (anders == utf8(c) || exfat_gross(anders) == utf8(c))) continue;
    const fs::path klein = o / (hex + utf8(c)), gross = o / (hex + (eins ? utf8(tabelle[c]) : anders));
    std::ofstream(klein) << "x";
    ASSERT_TRUE(fs::exists(klein)) << klein;
    EXPECT_EQ(fs::exists(gross), eins) << gross;
    EXPECT_EQ(eins, gross_kollision({klein.filename(), gross.filename()}, Namensart::exfat).has_value()) << gross;
    paare += eins;
  }
  EXPECT_GT(paare, 700u);
  EXPECT_EQ(namensart(system_dateisystem(), o), Namensart::exfat);
}

}  // namespace
}  // namespace ovrel
