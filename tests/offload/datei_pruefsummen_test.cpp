/*
 * Tests datei_pruefsummen, which reads a file once and returns its xxh3, the listed checksums and
 * its byte count. It also adds every byte read to an optional atomic counter. The results are
 * checked against a one-pass hasher set and against datei_xxh3, for sizes around the read block
 * and for read failures. Further tests copy cards with karte_kopieren onto mounted ext4 and tmpfs
 * images. They show that read-back hashing fetches bytes from the medium, and that the copy works
 * where direct reads are refused or blocks are small.
 */
#include "offload/datei_pruefsummen.h"

#include <gtest/gtest.h>

#include "karte/fortschritt.h"

#include <fstream>

#include "aufzeichnung.h"
#include "fehler_dateisystem.h"
#include "mount_fixture.h"
#include "offload/hasher.h"
#include "offload/karte_kopieren.h"
#include "platform/prozess_kosten.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
// The size of one read: after a failed second read, the counter is expected to hold exactly this
// many bytes.
constexpr std::size_t mib8 = 8 * 1024 * 1024;

// Reference values: the same hasher set fed the whole data in one call.
std::vector<Pruefwert> erwartet(std::string_view daten, std::span<const Pruefsumme> algos) {
  auto satz = hasher_anlegen(algos);
  hasher_fuettern(satz, std::as_bytes(std::span(daten)));
  return hasher_abschliessen(std::move(satz));
}

TEST(DateiPruefsummen, CountsEveryReadAndMatchesTheHasherSet) {
  test::TempOrdner tmp;
  std::vector<Pruefsumme> algos{Pruefsumme::Md5, Pruefsumme::C4};
  struct Fall { std::size_t groesse; std::uint64_t xxh3_leer; };
  for (std::size_t groesse : {0ul, 4095ul, mib8, mib8 + 1}) {
    SCOPED_TRACE(groesse);
    std::string daten(groesse, 'z');
    auto p = tmp.datei("f", daten);
    // The counter starts at 5, not 0, so the check at 75 shows bytes are added to it rather than
    // stored.
    std::atomic<std::uint64_t> zaehler{5};
    auto e = datei_pruefsummen(p, algos, &zaehler, system_dateisystem());
    ASSERT_TRUE(e);
    EXPECT_EQ(zaehler, 5 + groesse);
    EXPECT_EQ(e->bytes, groesse);
    EXPECT_EQ(e->pruefwerte, erwartet(daten, algos));
    // With no algorithms and a null counter, only xxh3 and the size are produced. The xxh3 must
    // not depend on which checksums run beside it.
    auto ohne = datei_pruefsummen(p, {}, nullptr, system_dateisystem());
    ASSERT_TRUE(ohne);
    EXPECT_EQ(ohne->xxh3, e->xxh3);
    EXPECT_TRUE(ohne->pruefwerte.empty());
    EXPECT_EQ(datei_xxh3(p, system_dateisystem()), e->xxh3);
    if (groesse == 0) {
      // The same constant the hash group test expects for no input.
      EXPECT_EQ(e->xxh3, 0x2d06800538d394c2ULL);
    }
  }
  std::atomic<std::uint64_t> zaehler{0};
  // A missing file fails at open, before any byte is counted.
  auto fehlt = datei_pruefsummen(tmp / "none", algos, &zaehler, system_dateisystem());
  ASSERT_FALSE(fehlt);
  EXPECT_EQ(fehlt.error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(zaehler, 0u);
}

TEST(DateiPruefsummen, ReadErrorKeepsWhatWasCounted) {
  test::TempOrdner tmp;
  test::FehlerDateisystem dfs;
  auto p = tmp.datei("f", std::string(2 * mib8 + 1, 'q'));
  // The file is two blocks plus one byte. Failing the read numbered 1 lets the first block
  // through, so the counter keeps mib8 and the error is io_error.
  dfs.lesen_scheitert(p, 1);
  std::atomic<std::uint64_t> zaehler{0};
  auto e = datei_pruefsummen(p, {}, &zaehler, dfs);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), std::errc::io_error);
  EXPECT_EQ(zaehler, mib8);
}

// A copy just written and flushed is still in the file cache; the read-back
// must fetch it from the disk anyway.
TEST(DateiPruefsummen, ReadBackComesFromTheMedium) {
  test::TestMount ext4(test::Abbild{.megabytes = 96});
  ASSERT_TRUE(ext4.ok()) << ext4.fehler();
  test::TempOrdner tmp;
  std::string daten(3 * mib8 + 12345, '\0');
  // Bytes vary with position, so a block read from the wrong place changes the hash.
  for (std::size_t i = 0; i < daten.size(); ++i) daten[i] = static_cast<char>(i * 13 + (i >> 12));
  tmp.datei("card/clip.MOV", daten);
  test::Aufzeichnung app;
  auto fortschritt = fortschritt_beginnen(app, "Copying", kartenkopf("id", "/card", "Ann", 1, system_laufwerke()));
  Fortschrittsmeldung f = [&fortschritt](std::uint64_t e, std::uint64_t g) { fortschritt_melden(fortschritt, e, g); };
  fs::create_directories(ext4.ziel() / "a");
  fs::create_directories(ext4.ziel() / "b");
  // Copies the card to the main folder and one backup folder, both on the ext4 image, with no
  // extra checksums.
  auto k = karte_kopieren(tmp / "card", ext4.ziel() / "a", {ext4.ziel() / "b"}, {}, {}, false, f, system_dateisystem());
  ASSERT_TRUE(k) << k.error();

  // Warm the cache with a plain read, then hash: the bytes still come from the disk.
  EXPECT_EQ(test::lesen(ext4.ziel() / "a/clip.MOV"), daten);
  // The process's read-byte counter brackets the hash. After the plain read above, at least the
  // file's size must still be read from the device.
  auto vorher = prozess_io().read_bytes;
  auto e = datei_pruefsummen(ext4.ziel() / "a/clip.MOV", {}, nullptr, system_dateisystem());
  auto nachher = prozess_io().read_bytes;
  ASSERT_TRUE(e);
  // The read-back hash must equal the xxh3 the copy recorded for its single file.
  EXPECT_EQ(e->xxh3, k->dateien[0].xxh3);
  EXPECT_GE(nachher - vorher, daten.size());
}

// Where direct reads are refused (tmpfs), the read falls back and still works.
TEST(DateiPruefsummen, FallsBackWhereDirectReadsAreRefused) {
  test::TestMount tmpfs(test::Tmpfs{.kilobytes = 16 * 1024});
  ASSERT_TRUE(tmpfs.ok()) << tmpfs.fehler();
  auto p = tmpfs.ziel() / "clip.MOV";
  std::string daten(mib8 + 7, 'w');
  // Written with an ordinary stream, since tmpfs refuses direct reads.
  std::ofstream(p, std::ios::binary) << daten;
  auto e = datei_pruefsummen(p, {}, nullptr, system_dateisystem());
  ASSERT_TRUE(e) << e.error().message();
  EXPECT_EQ(e->bytes, daten.size());
}

// Destinations on file systems that treat direct I/O differently: ext4 with
// 1 KiB blocks on a loop device, and tmpfs. Sizes that are not whole pages.
TEST(DateiPruefsummen, OffloadWorksOnSmallBlocksAndTmpfs) {
  // The options create ext4 with 1 KiB blocks.
  test::TestMount klein(test::Abbild{.megabytes = 64, .optionen = "-b 1024"});
  ASSERT_TRUE(klein.ok()) << klein.fehler();
  test::TestMount shm(test::Tmpfs{.kilobytes = 16 * 1024});
  ASSERT_TRUE(shm.ok()) << shm.fehler();
  test::TempOrdner tmp;
  // Sizes of one block plus a byte, 5000 bytes and zero: none is a whole number of pages.
  tmp.datei("card/A.MOV", std::string(mib8 + 1, 'a'));
  tmp.datei("card/B.WAV", std::string(5000, 'b'));
  tmp.datei("card/C.XML", "");
  test::Aufzeichnung app;
  auto fortschritt = fortschritt_beginnen(app, "Copying", kartenkopf("id", "/card", "Ann", 1, system_laufwerke()));
  Fortschrittsmeldung f = [&fortschritt](std::uint64_t e, std::uint64_t g) { fortschritt_melden(fortschritt, e, g); };
  std::vector<Pruefsumme> algos{Pruefsumme::Xxh64};
  fs::create_directories(klein.ziel() / "Ann_Card 01");
  fs::create_directories(shm.ziel() / "Ann_Card 01");
  // The main copy goes to the small-block image and the backup to tmpfs, each with an Xxh64
  // checksum.
  auto k = karte_kopieren(tmp / "card", klein.ziel() / "Ann_Card 01", {shm.ziel() / "Ann_Card 01"}, algos, {},
                          false, f, system_dateisystem());
  ASSERT_TRUE(k) << k.error();
  EXPECT_EQ(k->dateien.size(), 3u);
  EXPECT_EQ(test::lesen(klein.ziel() / "Ann_Card 01/A.MOV"), std::string(mib8 + 1, 'a'));
  EXPECT_EQ(test::lesen(shm.ziel() / "Ann_Card 01/B.WAV"), std::string(5000, 'b'));
}

}  // namespace
}  // namespace ovrel
