/*
 * Checks the parsing of mountinfo-format text and the decisions built on it: which mounts count as
 * drives, which mount a path lies on, which targets belong to the system and when one path
 * contains another. It also checks the volume serial taken from a filesystem UUID and the lookup
 * of a device's udev link name.
 */
#include "platform/linux/mountinfo.h"

#include <gtest/gtest.h>

#include "platform/laufwerke.h"
#include "platform/linux/volume_kennung.h"
#include "temp_ordner.h"

namespace ovrel::linux_volumes {
namespace {

// Twenty lines, of which "kaputt" is malformed and dropped; the \040 in a mount point stands for a
// space.
constexpr std::string_view tabelle =
    "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "21 27 0:20 / /proc rw - proc proc rw\n"
    "23 27 0:6 / /dev rw - devtmpfs devtmpfs rw\n"
    "40 27 259:2 / /boot rw - ext4 /dev/nvme0n1p2 rw\n"
    "41 40 259:1 / /boot/efi rw - vfat /dev/nvme0n1p1 rw\n"
    "42 27 254:0 /home /home rw shared:1 - ext4 /dev/vda rw\n"
    "50 27 8:17 / /run/media/ilvy/CARD\\040A rw,nosuid shared:7 - exfat /dev/sdb1 rw\n"
    "51 27 8:33 / /mnt/backup rw master:2 - ntfs3 /dev/sdc1 rw\n"
    "52 27 8:33 / /srv/backup2 rw - ntfs3 /dev/sdc1 rw\n"
    "53 27 8:49 /sub /srv/teil rw - ext4 /dev/sdd1 rw\n"
    "54 27 0:40 / /tmp rw - tmpfs tmpfs rw\n"
    "55 27 0:41 / /mnt/nas rw - nfs4 nas:/export rw\n"
    "56 27 11:0 / /media/dvd ro - iso9660 /dev/sr0 ro\n"
    "57 27 7:3 / /tmp/ovrel-x/mnt rw - ext4 /dev/loop3 rw\n"
    "58 27 253:1 / /data rw - xfs /dev/mapper/vg-data rw\n"
    "59 27 0:55 / /media/ntfs rw - fuseblk /dev/sde1 rw\n"
    "60 27 8:81 / /run/user/1000/x rw - vfat /dev/sdf1 rw\n"
    "61 27 8:97 / /media/alt rw - vfat /dev/sdg1 rw\n"
    "62 27 8:113 / /media/alt rw - vfat /dev/sdh1 rw\n"
    "kaputt\n";

TEST(Mountinfo, Parses) {
  auto m = mountinfo_parsen(tabelle);
  // 19, because the malformed last line yields no entry.
  ASSERT_EQ(m.size(), 19u);
  EXPECT_EQ(m[0].ziel, "/");
  EXPECT_EQ(m[0].quelle, "/dev/vda");
  EXPECT_EQ(m[0].geraet_nummer, "254:0");
  EXPECT_EQ(m[6].ziel, "/run/media/ilvy/CARD A");
  EXPECT_EQ(m[6].typ, "exfat");
  // Index 9 is the "/srv/teil" line, whose mounted root is "/sub" rather than "/".
  EXPECT_EQ(m[9].fs_wurzel, "/sub");
}

TEST(Mountinfo, PicksDrives) {
  std::vector<std::string> ziele;
  for (const auto& m : laufwerk_mounts(mountinfo_parsen(tabelle))) ziele.push_back(m.ziel.string());
  // The result is in target order, not table order: the two mounts of device 8:33 yield only
  // /mnt/backup, and /media/alt, mounted twice, appears once.
  EXPECT_EQ(ziele, (std::vector<std::string>{"/data", "/media/alt", "/media/ntfs", "/mnt/backup",
                                             "/run/media/ilvy/CARD A", "/tmp/ovrel-x/mnt"}));
}

TEST(Mountinfo, VisibleMount) {
  auto m = mountinfo_parsen(tabelle);
  EXPECT_EQ(mount_von(m, "/run/media/ilvy/CARD A/DCIM/x")->quelle, "/dev/sdb1");
  // "/run/media/ilvy/CARD" is not inside "CARD A", so it falls back to the root mount.
  EXPECT_EQ(mount_von(m, "/run/media/ilvy/CARD")->ziel, "/");
  // "/boot/efi2" is not under "/boot/efi"; matching is by whole path components.
  EXPECT_EQ(mount_von(m, "/boot/efi2")->ziel, "/boot");
  // Of the two mounts on /media/alt, the later one (sdh1) is the visible one.
  EXPECT_EQ(mount_von(m, "/media/alt")->quelle, "/dev/sdh1");
  EXPECT_EQ(mount_von({}, "/x"), nullptr);
}

TEST(Mountinfo, SystemTargets) {
  for (auto z : {"/", "/boot", "/boot/efi", "/var/lib/x", "/run/user/1", "/usr"}) EXPECT_TRUE(ist_systemziel(z)) << z;
  // "/varx" is not system, even though "/var/lib/x" is: prefixes count only at component
  // boundaries.
  for (auto z : {"/run/media/a", "/media/a", "/mnt", "/varx", "/home"}) EXPECT_FALSE(ist_systemziel(z)) << z;
}

TEST(Mountinfo, PfadEnthaelt) {
  EXPECT_TRUE(pfad_enthaelt("/media/a", "/media/a"));
  EXPECT_TRUE(pfad_enthaelt("/media/a/", "/media/a/b"));
  // A trailing slash on either side is ignored.
  EXPECT_TRUE(pfad_enthaelt("/media/a", "/media/a/"));
  EXPECT_TRUE(pfad_enthaelt("/", "/x"));
  EXPECT_FALSE(pfad_enthaelt("/media/a", "/media/ab"));
  EXPECT_FALSE(pfad_enthaelt("/media/a/b", "/media/a"));
}

TEST(VolumeKennung, SerialFromUuid) {
  struct Fall { const char* typ; const char* uuid; std::optional<std::uint32_t> serial; };
  // FAT and exFAT drop the dash and read hex; NTFS keeps the last 8 of its 16 hex digits
  // ("0123456789ABCDEF" gives 0x89ABCDEF); ext4 and btrfs take the first 8; lowercase is accepted.
  for (const auto& f : {Fall{"vfat", "12AB-CDEF", 0x12ABCDEF}, Fall{"exfat", "0001-00ab", 0x000100AB},
                        Fall{"ntfs", "0123456789ABCDEF", 0x89ABCDEF}, Fall{"ntfs3", "0123456700000042", 0x42},
                        Fall{"ext4", "0012abcd-1111-2222-3333-444455556666", 0x0012ABCD},
                        Fall{"btrfs", "ffffffff-0000-0000-0000-000000000000", 0xFFFFFFFF},
                        Fall{"fuseblk", "0123456789ABCDEF", 0x89ABCDEF},
                        Fall{"ext4", "", std::nullopt}, Fall{"hfsplus", "zz12", std::nullopt}})
    EXPECT_EQ(seriennummer_aus_uuid(f.typ, f.uuid), f.serial) << f.typ << " " << f.uuid;
}

TEST(VolumeKennung, UdevLinks) {
  EXPECT_EQ(udev_name_entschluesseln("CARD\\x20A\\x2fB"), "CARD A/B");
  // An incomplete escape is kept as written.
  EXPECT_EQ(udev_name_entschluesseln("x\\x2"), "x\\x2");
  test::TempOrdner o;
  o.datei("dev/sdb1", "");
  o.datei("dev/sdc1", "");
  std::filesystem::create_directories(o / "by-label");
  std::filesystem::create_symlink("../dev/sdc1", o / "by-label/OTHER");
  // The link name's "\x20" is decoded, and its relative target resolves against the link's folder.
  std::filesystem::create_symlink("../dev/sdb1", o / "by-label/EOS\\x20DIGITAL");
  EXPECT_EQ(udev_verweis(o / "by-label", o / "dev/sdb1"), "EOS DIGITAL");
  EXPECT_EQ(udev_verweis(o / "by-label", o / "dev/sdd1"), std::nullopt);
  // A missing link folder gives no name rather than an error.
  EXPECT_EQ(udev_verweis(o / "fehlt", o / "dev/sdb1"), std::nullopt);
}

}  // namespace
}  // namespace ovrel::linux_volumes
