// The read-back of a copy on a FUSE file system (exfat-fuse, ntfs-3g) must
// reach the medium: such a driver reads its device through the device's page
// cache, which a plain read past the file's cache never passes. A card on
// such a file system, only read, keeps that cache from one file to the next.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/dateien.h"
#include "shell.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

struct Treiber {
  const char* mount;  // the FUSE mount program
  const char* mkfs;
};

using test::ausfuehren;
using test::shell_wort;

bool vorhanden(const std::string& programm) { return ausfuehren("command -v " + programm, false).status == 0; }

// Sectors read from the device since boot (/sys/block/<dev>/stat, third field).
std::uint64_t gelesene_sektoren(const std::string& geraet) {
  std::ifstream stat("/sys/block/" + fs::path(geraet).filename().string() + "/stat");
  std::uint64_t ios = 0, merges = 0, sektoren = 0;
  stat >> ios >> merges >> sektoren;
  return sektoren;
}

TEST(FuseLesen, TheReadBackReachesTheMedium) {
  const std::vector<Treiber> treiber = {{"mount.exfat-fuse", "mkfs.exfat"}, {"ntfs-3g", "mkntfs -F -Q"}};
  const Treiber* t = nullptr;
  for (const auto& k : treiber)
    if (vorhanden(k.mount) && vorhanden(std::string(k.mkfs).substr(0, std::string(k.mkfs).find(' ')))) t = &k;
  if (!t) GTEST_SKIP() << "no FUSE driver for exFAT or NTFS here (exfat-fuse, ntfs-3g): nothing to test";

  test::TempOrdner tmp;
  const fs::path bild = tmp / "bild.img";
  const fs::path ziel = tmp / "mnt";
  fs::create_directory(ziel);
  ASSERT_EQ(ausfuehren("truncate -s 64M " + shell_wort(bild)).status, 0);
  ASSERT_EQ(ausfuehren(std::string(t->mkfs) + " " + shell_wort(bild)).status, 0);
  auto [rc, geraet] = ausfuehren("losetup --find --show " + shell_wort(bild));
  ASSERT_EQ(rc, 0) << geraet;
  while (!geraet.empty() && (geraet.back() == '\n' || geraet.back() == ' ')) geraet.pop_back();
  auto gemountet = ausfuehren(std::string(t->mount) + " " + shell_wort(geraet) + " " + shell_wort(ziel));
  if (gemountet.status != 0) {
    ausfuehren("losetup -d " + shell_wort(geraet));
    FAIL() << t->mount << " refused: " << gemountet.text;
  }

  Dateisystem& a = system_dateisystem();
  const std::string inhalt(8 << 20, 'x');
  {
    auto datei = a.schreiben_oeffnen(ziel / "clip.mov", Anlegen::Exklusiv);
    ASSERT_TRUE(datei);
    ASSERT_TRUE((*datei)->schreiben(std::as_bytes(std::span(inhalt))));
    ASSERT_TRUE((*datei)->abschliessen());
  }
  // Reads the whole file past its cache; answers the bytes the device gave.
  std::vector<std::byte> puffer(inhalt.size() + direkt_ausrichtung);
  auto* anfang = reinterpret_cast<std::byte*>(
      (reinterpret_cast<std::uintptr_t>(puffer.data()) + direkt_ausrichtung - 1) / direkt_ausrichtung * direkt_ausrichtung);
  auto vom_geraet = [&](const fs::path& pfad) -> std::uint64_t {
    const std::uint64_t vorher = gelesene_sektoren(geraet);
    auto datei = a.direkt_oeffnen(pfad);
    EXPECT_TRUE(datei);
    if (!datei) return 0;
    std::uint64_t gelesen = 0;
    for (;;) {
      auto n = (*datei)->lesen({anfang, inhalt.size()});
      EXPECT_TRUE(n);
      if (!n || *n == 0) break;
      gelesen += *n;
    }
    EXPECT_EQ(gelesen, inhalt.size());
    EXPECT_TRUE((*datei)->vom_medium());
    return (gelesene_sektoren(geraet) - vorher) * 512;
  };
  EXPECT_GE(vom_geraet(ziel / "clip.mov"), inhalt.size()) << "the read-back came from a cache";
  // Read again with nothing written meanwhile (a card, which is only read):
  // the driver keeps what it read of its device.
  EXPECT_LT(vom_geraet(ziel / "clip.mov"), inhalt.size() / 2) << "the device's cache was dropped for nothing";
  // Another file written: the next read reaches the medium again.
  {
    auto datei = a.schreiben_oeffnen(ziel / "clip2.mov", Anlegen::Exklusiv);
    ASSERT_TRUE(datei);
    ASSERT_TRUE((*datei)->schreiben(std::as_bytes(std::span(inhalt))));
    ASSERT_TRUE((*datei)->abschliessen());
  }
  EXPECT_GE(vom_geraet(ziel / "clip.mov"), inhalt.size()) << "a read after a write came from a cache";

  ausfuehren("umount " + shell_wort(ziel));
  ausfuehren("losetup -d " + shell_wort(geraet));
}

}  // namespace
}  // namespace ovrel
