// The read-back of a copy on a FUSE file system (exfat-fuse, ntfs-3g) must
// reach the medium: such a driver reads its device through the device's page
// cache, which a plain read past the file's cache never passes. A card on
// such a file system, only read, keeps that cache for the whole run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "cache_abwuerfe.h"
#include "mount_fixture.h"
#include "platform/dateien.h"
#include "platform/linux/fuse_cache.h"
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

// An image with a FUSE file system, mounted with its driver on a loop device
// for the length of one test. `fehler` tells why it couldn't be made.
struct FuseMount {
  test::TempOrdner tmp;
  fs::path ziel = tmp / "mnt";
  std::optional<test::Schleife> schleife;  // detaches itself once let go of and unmounted
  std::string geraet;
  std::string fehler;
  bool gemountet = false;
  const Treiber& treiber;

  explicit FuseMount(const Treiber& t) : treiber(t) {
    const fs::path bild = tmp / "bild.img";
    fs::create_directory(ziel);
    if (ausfuehren("truncate -s 64M " + shell_wort(bild)).status != 0 ||
        ausfuehren(std::string(t.mkfs) + " " + shell_wort(bild)).status != 0) {
      fehler = "the image could not be made";
      return;
    }
    schleife.emplace(bild);
    if (!schleife->ok()) {
      fehler = schleife->fehler();
      return;
    }
    geraet = schleife->geraet();
    einhaengen();
  }
  // Unmounted and mounted again, as a card taken out and put back.
  void neu_einhaengen() {
    gemountet = ausfuehren("umount " + shell_wort(ziel)).status != 0;
    if (!gemountet) einhaengen();
  }
  void einhaengen() {
    auto m = ausfuehren(std::string(treiber.mount) + " " + shell_wort(geraet) + " " + shell_wort(ziel));
    if (m.status != 0) fehler = std::string(treiber.mount) + " refused: " + m.text;
    gemountet = m.status == 0;
  }
  ~FuseMount() {
    if (gemountet) ausfuehren("umount " + shell_wort(ziel));
  }
};

const Treiber* treiber_finden() {
  static const std::vector<Treiber> treiber = {{"mount.exfat-fuse", "mkfs.exfat"}, {"ntfs-3g", "mkntfs -F -Q"}};
  const Treiber* t = nullptr;
  for (const auto& k : treiber)
    if (vorhanden(k.mount) && vorhanden(std::string(k.mkfs).substr(0, std::string(k.mkfs).find(' ')))) t = &k;
  return t;
}

// Reads whole files, past their cache or plainly; answers the bytes the
// device gave.
class GeraeteLeser {
 public:
  GeraeteLeser(std::string geraet, std::size_t groesse) : geraet_(std::move(geraet)), groesse_(groesse), puffer_(groesse + direkt_ausrichtung) {}

  std::uint64_t operator()(const fs::path& pfad, bool direkt = true) {
    auto* anfang = reinterpret_cast<std::byte*>(
        (reinterpret_cast<std::uintptr_t>(puffer_.data()) + direkt_ausrichtung - 1) / direkt_ausrichtung * direkt_ausrichtung);
    const std::uint64_t vorher = gelesene_sektoren(geraet_);
    auto datei = direkt ? system_dateisystem().direkt_oeffnen(pfad) : system_dateisystem().lesen_oeffnen(pfad);
    EXPECT_TRUE(datei);
    if (!datei) return 0;
    std::uint64_t gelesen = 0;
    for (;;) {
      auto n = (*datei)->lesen({anfang, groesse_});
      EXPECT_TRUE(n);
      if (!n || *n == 0) break;
      gelesen += *n;
    }
    EXPECT_EQ(gelesen, groesse_);
    EXPECT_EQ((*datei)->vom_medium(), direkt);
    return (gelesene_sektoren(geraet_) - vorher) * 512;
  }

 private:
  std::string geraet_;
  std::size_t groesse_;
  std::vector<std::byte> puffer_;
};

constexpr std::size_t groesse = 8 << 20;

// A card is only read, and a card of many files takes longer than a moment:
// dropping its device's cache on the way would throw away the device's
// read-ahead, which the card would then read twice. Its first look (the
// probe, plain reads) comes from the medium, and the copy, past the file's
// cache, takes what the driver read of the device for it.
TEST(FuseLesen, ACardOnlyReadKeepsItsDevicesCacheForTheWholeRun) {
  const Treiber* t = treiber_finden();
  if (!t) GTEST_SKIP() << "no FUSE driver for exFAT or NTFS here (exfat-fuse, ntfs-3g): nothing to test";
  test::ohne_cache_abwurf([&] {
    FuseMount m(*t);
    ASSERT_TRUE(m.gemountet) << m.fehler;
    // Written by another program, as a camera would have.
    const fs::path clip = m.ziel / "clip.mov";
    ASSERT_EQ(ausfuehren("head -c " + std::to_string(groesse) + " /dev/urandom >" + shell_wort(clip) + " && sync").status,
              0);
    m.neu_einhaengen();
    ASSERT_TRUE(m.gemountet) << m.fehler;

    GeraeteLeser vom_geraet(m.geraet, groesse);
    EXPECT_GE(vom_geraet(clip, false), groesse) << "the first read came from a cache";
    EXPECT_LT(vom_geraet(clip), groesse / 2) << "the copy read the card again";
    std::this_thread::sleep_for(std::chrono::milliseconds(5200));
    EXPECT_LT(vom_geraet(clip), groesse / 2) << "the device's cache was dropped during the run";
  });
}

// Pages of the device `geraet` held in its page cache.
std::size_t zwischengespeichert(const std::string& geraet) {
  const int fd = ::open(geraet.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const off_t laenge = ::lseek(fd, 0, SEEK_END);
  void* karte = laenge > 0 ? ::mmap(nullptr, static_cast<std::size_t>(laenge), PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
  std::size_t seiten = 0;
  if (karte != MAP_FAILED) {
    const std::size_t seite = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> da((static_cast<std::size_t>(laenge) + seite - 1) / seite);
    if (::mincore(karte, static_cast<std::size_t>(laenge), da.data()) == 0)
      for (unsigned char d : da) seiten += d & 1;
    ::munmap(karte, static_cast<std::size_t>(laenge));
  }
  ::close(fd);
  return seiten;
}

// A card's walk is its first look, and it reads the card's folders, whose
// clusters lie between its files: what the driver read of the device for
// them stays for the copy, past the files' cache, which would otherwise read
// them again within its read-ahead.
TEST(FuseLesen, ACardsWalkIsItsFirstLook) {
  const Treiber* t = treiber_finden();
  if (!t) GTEST_SKIP() << "no FUSE driver for exFAT or NTFS here (exfat-fuse, ntfs-3g): nothing to test";
  // The cards are mounted where only this test sees them: a program of
  // another test that looks at every new drive would have the driver read
  // a card's folders before the walk does.
  ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
  ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
  // A card whose cached pages the machine took back meanwhile (memory
  // pressure, a cache drop) tells nothing: a witness file, read before the
  // walk, loses its pages first, the kernel counts a drop, and the next card
  // is tried. The cards stay mounted, so each has a device number of its own.
  std::vector<std::unique_ptr<FuseMount>> karten;
  bool abgeworfen = false;
  for (int versuch = 0; versuch < 4; ++versuch) {
    const test::CacheWache wache(true);
    karten.push_back(std::make_unique<FuseMount>(*t));
    FuseMount& m = *karten.back();
    ASSERT_TRUE(m.gemountet) << m.fehler;
    // Written by another program, as a camera would have.
    ASSERT_EQ(ausfuehren("mkdir " + shell_wort(m.ziel / "DCIM") + " && for i in $(seq 300); do head -c 4096 /dev/urandom >" +
                         shell_wort(m.ziel / "DCIM") + "/IMG_$i.JPG; done && sync")
                  .status,
              0);
    m.neu_einhaengen();
    ASSERT_TRUE(m.gemountet) << m.fehler;

    const fs::path zeuge = m.tmp / "zeuge";
    ASSERT_EQ(ausfuehren("head -c 1048576 /dev/urandom >" + shell_wort(zeuge) + " && sync " + shell_wort(zeuge)).status, 0);
    const int zeuge_offen = ::open(zeuge.c_str(), O_RDONLY | O_CLOEXEC);  // kept open: its pages stay with its file
    const std::size_t zeuge_vorher = zwischengespeichert(zeuge.string());

    Dateisystem& a = system_dateisystem();
    auto liste = a.eintraege(m.ziel / "DCIM");
    ASSERT_TRUE(liste) << liste.error().message();
    EXPECT_EQ(liste->size(), 300u);
    const std::size_t nach_dem_walk = zwischengespeichert(m.geraet);
    auto datei = a.direkt_oeffnen(m.ziel / "DCIM" / "IMG_1.JPG");
    ASSERT_TRUE(datei) << datei.error().message();
    const std::size_t danach = zwischengespeichert(m.geraet);
    abgeworfen = abgeworfen || wache.abgeworfen();
    const bool gestoert =
        zeuge_vorher == 0 || zwischengespeichert(zeuge.string()) < zeuge_vorher || wache.abgeworfen();
    ::close(zeuge_offen);
    if (gestoert) continue;
    EXPECT_GT(nach_dem_walk, 0u);
    EXPECT_TRUE((*datei)->vom_medium());
    EXPECT_GE(danach, nach_dem_walk) << "the copy's first read dropped what the walk had read";
    return;
  }
  if (abgeworfen) GTEST_SKIP() << test::cache_abgeworfen << ", or took its pages back, during every try";
  FAIL() << "the machine took back the page cache during every try";
}

TEST(FuseLesen, TheReadBackReachesTheMedium) {
  const Treiber* t = treiber_finden();
  if (!t) GTEST_SKIP() << "no FUSE driver for exFAT or NTFS here (exfat-fuse, ntfs-3g): nothing to test";
  test::ohne_cache_abwurf([&] {
    FuseMount m(*t);
    ASSERT_TRUE(m.gemountet) << m.fehler;

    Dateisystem& a = system_dateisystem();
    const std::string inhalt(groesse, 'x');
    auto schreiben = [&](const fs::path& pfad) {
      auto datei = a.schreiben_oeffnen(pfad, Anlegen::Exklusiv);
      ASSERT_TRUE(datei);
      ASSERT_TRUE((*datei)->schreiben(std::as_bytes(std::span(inhalt))));
      ASSERT_TRUE((*datei)->abschliessen());
    };
    GeraeteLeser vom_geraet(m.geraet, groesse);
    schreiben(m.ziel / "clip.mov");
    EXPECT_GE(vom_geraet(m.ziel / "clip.mov"), groesse) << "the read-back came from a cache";
    // Read again with nothing written meanwhile: the driver keeps what it read
    // of its device.
    EXPECT_LT(vom_geraet(m.ziel / "clip.mov"), groesse / 2) << "the device's cache was dropped for nothing";
    // Another file written: the next read reaches the medium again.
    schreiben(m.ziel / "clip2.mov");
    EXPECT_GE(vom_geraet(m.ziel / "clip.mov"), groesse) << "a read after a write came from a cache";
  });
}

// Whether a file lies on a FUSE drive is remembered by its device's number,
// which the kernel gives the next drive mounted once this one is gone: a
// drive mounted in a FUSE drive's place, and a FUSE drive in another's, is
// taken for what it is. A FUSE drive taken for another would have its
// read-backs come from its device's cache.
TEST(FuseLesen, ADriveMountedInAnothersPlaceIsTakenForWhatItIs) {
  const Treiber* t = treiber_finden();
  if (!t) GTEST_SKIP() << "no FUSE driver for exFAT or NTFS here (exfat-fuse, ntfs-3g): nothing to test";
  FuseMount m(*t);
  ASSERT_TRUE(m.gemountet) << m.fehler;
  auto ansehen = [&](bool fuse) {
    const fs::path datei = m.ziel / "clip.mov";
    if (!fs::exists(datei)) std::ofstream(datei) << "x";
    int fd = ::open(datei.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ::fstat(fd, &st);
    EXPECT_EQ(auf_fuse(fd), fuse) << "device " << major(st.st_dev) << ":" << minor(st.st_dev);
    ::close(fd);
  };
  ansehen(true);
  for (int runde = 0; runde < 2; ++runde) {
    ASSERT_EQ(ausfuehren("umount " + shell_wort(m.ziel) + " && mount -t tmpfs ovrel-test " + shell_wort(m.ziel)).status, 0);
    m.gemountet = true;
    ansehen(false);
    ASSERT_EQ(ausfuehren("umount " + shell_wort(m.ziel)).status, 0);
    m.einhaengen();
    ASSERT_TRUE(m.gemountet) << m.fehler;
    ansehen(true);
  }
}

}  // namespace
}  // namespace ovrel
