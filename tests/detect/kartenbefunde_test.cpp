#include "detect/kartenbefunde.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iostream>

#include <fmt/format.h>

#include "detect/platten.h"
#include "detect/wave_bau.h"
#include "fake_laufwerke.h"
#include "mount_fixture.h"
#include "platform/dateisystem_huelle.h"
#include "shell.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// The real file system, counting what recognition asks of it.
class ZaehlendesDateisystem : public DateisystemHuelle {
 public:
  ZaehlendesDateisystem() : DateisystemHuelle(system_dateisystem()) {}

  std::expected<std::vector<Ordnereintrag>, std::error_code> eintraege(const fs::path& o) override {
    auto liste = innen().eintraege(o);
    ++auflistungen;
    if (liste) gelesen += liste->size();
    return liste;
  }
  std::expected<std::unique_ptr<LeseDatei>, std::error_code> lesen_oeffnen(const fs::path& p) override {
    ++geoeffnet;
    return innen().lesen_oeffnen(p);
  }
  void zuruecksetzen() { auflistungen = gelesen = geoeffnet = 0; }

  std::atomic<std::size_t> auflistungen = 0, gelesen = 0, geoeffnet = 0;
};

void datei(const fs::path& p, std::string_view inhalt = {}) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << inhalt;
}

// A destination after 2,500 cards in a project's layout: a folder per
// shooting day of twenty cards, each card folder with six clip folders of
// `je_clip` files and a sound file without a recorder's chunks.
void ziel_fuellen(const fs::path& wurzel, int karten, int je_clip) {
  fs::create_directories(wurzel / "Feature");
  for (int k = 0; k < karten; ++k) {
    const fs::path karte = wurzel / fmt::format("Feature/Day {:03}/Operator_Card {:04}", k / 20 + 1, k + 1);
    for (int c = 1; c <= 6; ++c) {
      const std::string clip = fmt::format("A{:03}C{:03}_260301_R1AB", k % 1000, c);
      for (int d = 0; d < je_clip; ++d) datei(karte / clip / fmt::format("{}_{}.mxf", clip, d));
    }
    datei(karte / "scratch.wav", "RIFF");
  }
}

class Ziele : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (auto* m : {&leer_, &voll_, &voller_}) *m = std::make_unique<test::TestMount>(test::Tmpfs{64 * 1024});
    ziel_fuellen(leer_->ziel(), 0, 0);
    ziel_fuellen(voll_->ziel(), 2500, 1);
    ziel_fuellen(voller_->ziel(), 2500, 3);
  }
  static void TearDownTestSuite() { leer_.reset(), voll_.reset(), voller_.reset(); }
  void SetUp() override {
    for (auto* m : {&leer_, &voll_, &voller_}) ASSERT_TRUE((*m)->ok()) << (*m)->fehler();
    for (auto* m : {&leer_, &voll_, &voller_}) lw.dazu({.wurzel = (*m)->ziel(), .label = "DRIVE"});
  }

  static inline std::unique_ptr<test::TestMount> leer_, voll_, voller_;
  test::FakeLaufwerke lw;
  ZaehlendesDateisystem zfs;
};

// A full destination costs no more than its bounds the first time and no
// more than an empty one each time after; nothing of the walks is repeated.
TEST_F(Ziele, AFullDriveCostsNoMoreThanAnEmptyOne) {
  Kartenbefunde befunde;
  struct Kosten {
    std::size_t auflistungen, gelesen, geoeffnet;
  };
  auto fragen = [&](const fs::path& wurzel) {
    zfs.zuruecksetzen();
    EXPECT_FALSE(befunde.ist_karte(wurzel, std::nullopt, zfs)) << wurzel;
    return Kosten{zfs.auflistungen, zfs.gelesen, zfs.geoeffnet};
  };
  const Kosten leer = fragen(leer_->ziel()), voll = fragen(voll_->ziel()), voller = fragen(voller_->ziel());
  EXPECT_EQ(voll.gelesen, voller.gelesen) << "the walks stop at their bound, however many files lie below";
  EXPECT_EQ(voll.auflistungen, voller.auflistungen);
  EXPECT_LE(voll.geoeffnet, 5u) << "at most five sound headers";
  EXPECT_LT(leer.gelesen, voll.gelesen);

  for (int mal = 0; mal < 2; ++mal) {
    const Kosten leer_wieder = fragen(leer_->ziel()), voll_wieder = fragen(voll_->ziel()),
                 voller_wieder = fragen(voller_->ziel());
    for (const Kosten& k : {leer_wieder, voll_wieder, voller_wieder}) {
      EXPECT_EQ(k.auflistungen, 1u) << "only the root, to know the drive again";
      EXPECT_EQ(k.gelesen, leer_wieder.gelesen);
      EXPECT_EQ(k.geoeffnet, 0u);
    }
  }

  // The drive list asks the same kept answers.
  zfs.zuruecksetzen();
  auto liste = platten(lw, zfs, befunde);
  EXPECT_EQ(liste.size(), 3u);
  EXPECT_EQ(zfs.auflistungen, 3u);
  EXPECT_EQ(zfs.geoeffnet, 0u);
}

std::optional<std::uint32_t> seriennummer(const fs::path& wurzel) {
  auto info = system_laufwerke().volume_info(wurzel);
  return info ? info->seriennummer : std::nullopt;
}

// Unmounts the volume, gives it a camera folder mounted elsewhere, and
// mounts it again at its folder from the same device.
bool anderswo_filmen(test::TestMount& m) {
  if (!m.abhaengen()) return false;
  test::TempOrdner anderswo;
  bool ok = test::ausfuehren("mount " + test::shell_wort(m.geraet()) + " " + test::shell_wort(anderswo.pfad().string()))
                .status == 0;
  if (ok) {
    fs::create_directories(anderswo / "DCIM/100CANON");
    ok = test::ausfuehren("umount " + test::shell_wort(anderswo.pfad().string())).status == 0;
  }
  return m.einhaengen() && ok;
}

// A drive's answer is asked afresh whenever what is mounted there, or its
// root, changed.
TEST(Kartenbefunde, AChangedMountIsClassifiedAfresh) {
  struct Fall {
    const char* was;
    std::string typ;  // the volume: "tmpfs" or an image type
    std::function<void(const fs::path&)> vorher;
    bool karte_vorher;
    std::function<bool(test::TestMount&)> aendern;  // false: the change could not be made
    bool karte_nachher;
    bool ueberdeckt = false;  // the change mounted a volume over the drive
  };
  auto dcim = [](const fs::path& w) { fs::create_directories(w / "DCIM/100MEDIA"); };
  auto nichts = [](const fs::path&) {};
  const Fall faelle[] = {
      {"a camera folder made in the root of a data drive", "tmpfs", nichts, false,
       [](test::TestMount& m) { return fs::create_directories(m.ziel() / "DCIM"); }, true},
      {"a clip copied into the root", "tmpfs", [](const fs::path& w) { datei(w / "notes.txt"); }, false,
       [](test::TestMount& m) { datei(m.ziel() / "C0001.MP4"); return true; }, true},
      {"a card's camera folder taken out", "tmpfs", dcim, true,
       [](test::TestMount& m) { return fs::remove_all(m.ziel() / "DCIM") > 0; }, false},
      {"a card mounted over the data drive's folder", "tmpfs", nichts, false,
       [](test::TestMount& m) {
         if (test::ausfuehren("mount -t tmpfs tmpfs " + test::shell_wort(m.ziel().string())).status != 0) return false;
         fs::create_directories(m.ziel() / "PRIVATE/M4ROOT");
         return true;
       },
       true, true},
      {"a data drive given a camera folder elsewhere and mounted again", "ext4", nichts, false,
       [](test::TestMount& m) { return anderswo_filmen(m); }, true},
      // FAT keeps no times for its root: the same card, filmed on elsewhere
      // and mounted again from the same device, is known by its names.
      {"a blank FAT card filmed on and put back", "vfat", nichts, false,
       [](test::TestMount& m) { return anderswo_filmen(m); }, true},
  };
  const bool mit_fat = test::lesen("/proc/filesystems").find("vfat") != std::string::npos;
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    if (f.typ == "vfat" && !mit_fat) {
      std::cout << "skipped, this kernel has no vfat driver: " << f.was << "\n";
      continue;
    }
    auto m = f.typ == "tmpfs" ? std::make_unique<test::TestMount>(test::Tmpfs{})
                              : std::make_unique<test::TestMount>(test::Abbild{.typ = f.typ, .label = "CARD"});
    ASSERT_TRUE(m->ok()) << m->fehler();
    f.vorher(m->ziel());
    Kartenbefunde befunde;
    Dateisystem& dfs = system_dateisystem();
    ASSERT_EQ(befunde.ist_karte(m->ziel(), seriennummer(m->ziel()), dfs), f.karte_vorher);
    ASSERT_TRUE(f.aendern(*m));
    EXPECT_EQ(befunde.ist_karte(m->ziel(), seriennummer(m->ziel()), dfs), f.karte_nachher);
    EXPECT_EQ(befunde.ist_karte(m->ziel(), seriennummer(m->ziel()), dfs), f.karte_nachher) << "and kept";
    if (f.ueberdeckt) {
      EXPECT_EQ(test::ausfuehren("umount " + test::shell_wort(m->ziel().string())).status, 0);
    }
  }
}

// Another volume in the same reader slot whose root looks the same (FAT
// keeps no times for it) is known by its serial number.
TEST(Kartenbefunde, AnotherVolumeWithTheSameRootIsClassifiedAfresh) {
  test::TempOrdner o;
  fs::create_directories(o / "FOLDER01");
  Kartenbefunde befunde;
  EXPECT_FALSE(befunde.ist_karte(o.pfad(), 0x1234ABCD, system_dateisystem()));
  const auto geaendert = fs::last_write_time(o / "FOLDER01");
  datei(o / "FOLDER01/T001.WAV", test::wave({test::chunk("fmt ", test::fmt(2, 48000)),
                                             test::chunk("bext", test::bext("Sound Devices", "", "", 0))}));
  fs::last_write_time(o / "FOLDER01", geaendert);
  EXPECT_FALSE(befunde.ist_karte(o.pfad(), 0x1234ABCD, system_dateisystem())) << "the same volume, its root unchanged";
  EXPECT_TRUE(befunde.ist_karte(o.pfad(), 0x5678EF01, system_dateisystem()));
}

}  // namespace
}  // namespace ovrel

namespace ovrel {
namespace {

// A card found under a mount stays one while that mount lasts, without a
// look at its root (a card copied through a busy FUSE driver answers late);
// under another mount, or without one, it is looked at again.
TEST(Kartenbefunde, ACardStaysOneWhileItsMountLasts) {
  test::TempOrdner o;
  fs::create_directories(o / "DCIM/100MEDIA");
  datei(o / "DCIM/100MEDIA/C0001.MP4", "clip");
  Kartenbefunde befunde;
  ASSERT_TRUE(befunde.ist_karte(o.pfad(), std::nullopt, system_dateisystem(), 7));
  fs::remove_all(o / "DCIM");
  EXPECT_TRUE(befunde.ist_karte(o.pfad(), std::nullopt, system_dateisystem(), 7)) << "the same mount";
  EXPECT_FALSE(befunde.ist_karte(o.pfad(), std::nullopt, system_dateisystem(), 8)) << "mounted anew";
  EXPECT_FALSE(befunde.ist_karte(o.pfad(), std::nullopt, system_dateisystem(), 8)) << "and kept";
  EXPECT_FALSE(befunde.ist_karte(o.pfad(), std::nullopt, system_dateisystem()));
}

}  // namespace
}  // namespace ovrel
