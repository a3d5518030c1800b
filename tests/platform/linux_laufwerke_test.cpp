// The machine's own volume layer on real mounts, checked against blkid,
// findmnt and df.
#include <gtest/gtest.h>

#include <algorithm>

#include "detect/laufwerke.h"
#include "mount_fixture.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// Runs the command through test::ausfuehren, expects exit code 0, then trims trailing newlines and
// spaces and leading spaces. For example, a df value line padded as "  123456\n" becomes "123456",
// so it can be compared with std::to_string.
std::string zeile(const std::string& befehl) {
  auto [rc, aus] = test::ausfuehren(befehl, false);
  EXPECT_EQ(rc, 0) << befehl;
  while (!aus.empty() && (aus.back() == '\n' || aus.back() == ' ')) aus.pop_back();
  while (!aus.empty() && aus.front() == ' ') aus.erase(0, 1);
  return aus;
}

// Casts to unsigned char before std::toupper because passing a negative char is undefined. For
// example, "0012abcd" from blkid becomes "0012ABCD", the form laufwerk_kennung_ordner returns.
std::string gross(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Lists the drives anew on every call, so each answer reflects the mounts that exist at that
// moment.
bool gelistet(const fs::path& p) {
  auto w = laufwerke_auflisten(system_laufwerke());
  return std::find(w.begin(), w.end(), p) != w.end();
}

TEST(LinuxLaufwerke, TwoExt4ImagesAndATmpfs) {
  test::TestMount a(test::Abbild{.typ = "ext4", .label = "OVREL A", .uuid = "0012abcd-1111-4222-8333-444455556666"});
  ASSERT_TRUE(a.ok()) << a.fehler();
  test::TestMount b(test::Abbild{.typ = "ext4", .uuid = "fedcba98-1111-4222-8333-444455556666"});
  ASSERT_TRUE(b.ok()) << b.fehler();
  test::TestMount t(test::Tmpfs{});
  ASSERT_TRUE(t.ok()) << t.fehler();
  fs::create_directories(a.ziel() / "Projekt");

  // Listing: both images, never the tmpfs or the system volume.
  EXPECT_TRUE(gelistet(a.ziel()));
  EXPECT_TRUE(gelistet(b.ziel()));
  EXPECT_FALSE(gelistet(t.ziel()));
  EXPECT_FALSE(gelistet("/"));
  auto w = laufwerke_auflisten(system_laufwerke());
  // The listing must be ordered by the raw byte string of each path, not by locale.
  EXPECT_TRUE(std::is_sorted(w.begin(), w.end(), [](auto& x, auto& y) { return x.native() < y.native(); }));
  // Confirms the image is really mounted at its target, so the listing checks above rest on a live
  // mount.
  EXPECT_EQ(zeile("findmnt -no TARGET " + a.geraet()), a.ziel().string());

  // Names: the label as blkid reads it, else the mount point's last component.
  EXPECT_EQ(laufwerk_name(a.ziel(), system_laufwerke()), zeile("blkid -s LABEL -o value " + a.geraet()));
  EXPECT_EQ(laufwerk_name(a.ziel(), system_laufwerke()), "OVREL A");
  // b has no label, so its name falls back to the mount point's last component; both b and t show
  // that the fixture's mount points end in "mnt".
  EXPECT_EQ(laufwerk_name(b.ziel(), system_laufwerke()), "mnt");
  EXPECT_EQ(laufwerk_name(t.ziel(), system_laufwerke()), "mnt");
  // A folder below the mount point is named by its own last component, not by the volume's label.
  EXPECT_EQ(laufwerk_name(a.ziel() / "Projekt", system_laufwerke()), "Projekt");

  // Identities: the first eight hex digits of the UUID.
  EXPECT_EQ(laufwerk_kennung_ordner(a.ziel() / "Projekt", system_laufwerke(), system_dateisystem()),
            gross(zeile("blkid -s UUID -o value " + a.geraet()).substr(0, 8)));
  // The UUID 0012abcd-… gives "0012ABCD": eight digits, leading zeros kept, upper case.
  EXPECT_EQ(laufwerk_kennung_ordner(a.ziel(), system_laufwerke(), system_dateisystem()), "0012ABCD");
  EXPECT_EQ(laufwerk_kennung_ordner(b.ziel(), system_laufwerke(), system_dateisystem()), "FEDCBA98");
  // Unlike volume_pfad, this needs the path to exist; a missing folder gives no identity.
  EXPECT_EQ(laufwerk_kennung_ordner(a.ziel() / "fehlt", system_laufwerke(), system_dateisystem()), std::nullopt);
  // A tmpfs has no UUID, so it has no identity.
  EXPECT_EQ(laufwerk_kennung_ordner(t.ziel(), system_laufwerke(), system_dateisystem()), std::nullopt);
  auto k = laufwerk_kennung(a.ziel() / "Projekt", system_laufwerke());
  ASSERT_TRUE(k);
  EXPECT_EQ(k->wurzel, a.ziel().string());
  // The serial is the numeric value of the same eight hex digits.
  EXPECT_EQ(k->seriennummer, 0x0012ABCDu);

  // Roots: the longest mount point that contains the path, existing or not.
  EXPECT_EQ(volume_pfad(a.ziel() / "Projekt/neu/tief", system_laufwerke()), a.ziel().string());
  EXPECT_EQ(volume_pfad(t.ziel() / "x", system_laufwerke()), t.ziel().string());
  // The parent of a mount point belongs to whatever file system findmnt -T reports for it.
  EXPECT_EQ(volume_pfad(a.ziel().parent_path(), system_laufwerke()), zeile("findmnt -no TARGET -T " + a.ziel().parent_path().string()));

  // Disk identities: a loop device is its own whole disk.
  EXPECT_EQ(datentraeger_nummer(a.ziel() / "Projekt", system_laufwerke()), zeile("lsblk -dno MAJ:MIN " + a.geraet()));
  // Each image sits on its own loop device, so the two disk numbers differ.
  EXPECT_NE(datentraeger_nummer(a.ziel(), system_laufwerke()), datentraeger_nummer(b.ziel(), system_laufwerke()));
  EXPECT_EQ(datentraeger_nummer(t.ziel(), system_laufwerke()), std::nullopt);

  // Free space: the user's available bytes, on the nearest existing ancestor.
  for (const auto* m : {&a, &b, &t}) {
    // "Neu/Ordner" does not exist, so the free space comes from the mount point. df prints a
    // header line, and tail -1 keeps only the value.
    auto e = freier_platz(m->ziel() / "Neu/Ordner", system_laufwerke());
    ASSERT_TRUE(e);
    EXPECT_EQ(std::to_string(e->frei), zeile("df -B1 --output=avail " + m->ziel().string() + " | tail -1"));
  }
  EXPECT_EQ(freier_platz(a.ziel() / "Neu", system_laufwerke())->name, "OVREL A");
  EXPECT_EQ(freier_platz(t.ziel(), system_laufwerke())->name, "mnt");
  // A missing path outside every listed drive still resolves, to the system volume named "PC".
  auto system = freier_platz("/root/ovrel-gibt-es-nicht", system_laufwerke());
  ASSERT_TRUE(system);
  EXPECT_EQ(system->name, "PC");
}

// The file system holding a path: its mount point, its source and its own
// identity, readable for every mount; a drive unmounted with its folder left
// gives the file system below.
TEST(LinuxLaufwerke, FileSystemOfAPath) {
  // The same object is asked again after unmounting and remounting, so its answers follow the
  // current mounts.
  const Laufwerke& lw = system_laufwerke();
  test::TestMount a(test::Abbild{.typ = "ext4", .uuid = "0fe00001-1111-4222-8333-444455556666"});
  ASSERT_TRUE(a.ok()) << a.fehler();
  test::TestMount t(test::Tmpfs{});
  ASSERT_TRUE(t.ok()) << t.fehler();
  fs::create_directories(a.ziel() / "Film");

  auto k = lw.dateisystem(a.ziel() / "Film");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->wurzel, a.ziel());
  EXPECT_EQ(k->quelle, a.geraet());
  // The id is the UUID prefixed with "uuid:".
  EXPECT_EQ(k->id, "uuid:0fe00001-1111-4222-8333-444455556666");
  auto tk = lw.dateisystem(t.ziel());
  ASSERT_TRUE(tk);
  EXPECT_EQ(tk->quelle, "tmpfs");
  EXPECT_FALSE(tk->id.empty());
  // The id must contain no space, because dateisystem_ordner joins the id and the root with a
  // single space.
  EXPECT_EQ(tk->id.find(' '), std::string::npos);
  EXPECT_EQ(lw.dateisystem(a.ziel() / "fehlt"), std::nullopt);
  EXPECT_EQ(dateisystem_ordner(a.ziel(), lw, system_dateisystem()),
            "uuid:0fe00001-1111-4222-8333-444455556666 " + a.ziel().string());

  // The folder stays after unmounting. The path then belongs to the file system below, the same
  // one its parent belongs to.
  ASSERT_TRUE(a.abhaengen()) << a.fehler();
  ASSERT_TRUE(fs::is_directory(a.ziel()));
  auto unten = lw.dateisystem(a.ziel());
  ASSERT_TRUE(unten);
  EXPECT_NE(unten->wurzel, a.ziel());
  EXPECT_NE(unten->id, k->id);
  EXPECT_EQ(*unten, *lw.dateisystem(a.ziel().parent_path()));
  ASSERT_TRUE(a.einhaengen()) << a.fehler();
  // Remounting the same image restores the identity seen before.
  EXPECT_EQ(lw.dateisystem(a.ziel() / "Film"), k);
}

TEST(LinuxLaufwerke, BlankLabel) {
  test::TestMount leer(test::Abbild{.typ = "ext4", .label = "   ", .uuid = "00000001-1111-4222-8333-444455556666"});
  ASSERT_TRUE(leer.ok()) << leer.fehler();
  // A label of only spaces counts as no label, so the name falls back to "mnt".
  EXPECT_EQ(laufwerk_name(leer.ziel(), system_laufwerke()), "mnt");
  EXPECT_EQ(laufwerk_kennung_ordner(leer.ziel(), system_laufwerke(), system_dateisystem()), "00000001");
}

TEST(LinuxLaufwerke, VfatSerial) {
  // No vfat image can be mounted without the driver, so the test is skipped.
  if (test::lesen("/proc/filesystems").find("vfat") == std::string::npos)
    GTEST_SKIP() << "this kernel has no vfat driver, so no FAT volume can be mounted here";
  test::TestMount v(test::Abbild{.typ = "vfat", .label = "CARD01", .uuid = "12AB-CDEF"});
  ASSERT_TRUE(v.ok()) << v.fehler();
  EXPECT_EQ(laufwerk_name(v.ziel(), system_laufwerke()), "CARD01");
  // The FAT serial "12AB-CDEF" loses its hyphen and gives "12ABCDEF".
  EXPECT_EQ(laufwerk_kennung_ordner(v.ziel(), system_laufwerke(), system_dateisystem()), "12ABCDEF");
  EXPECT_EQ(zeile("blkid -s UUID -o value " + v.geraet()), "12AB-CDEF");
}

TEST(LinuxLaufwerke, BindMountIsOneVolumeNotADrive) {
  test::TestMount a(test::Abbild{.typ = "ext4", .label = "BIND"});
  ASSERT_TRUE(a.ok()) << a.fehler();
  // A bind mount of a's target is the same volume and the same disk, but only the original mount
  // point is listed.
  test::TestMount zweit(test::Bind{a.ziel()});
  ASSERT_TRUE(zweit.ok()) << zweit.fehler();
  EXPECT_TRUE(gelistet(a.ziel()));
  EXPECT_FALSE(gelistet(zweit.ziel()));
  EXPECT_EQ(system_laufwerke().volume_nummer(a.ziel()), system_laufwerke().volume_nummer(zweit.ziel()));
  EXPECT_EQ(datentraeger_nummer(a.ziel(), system_laufwerke()), datentraeger_nummer(zweit.ziel(), system_laufwerke()));
}

}  // namespace
}  // namespace ovrel
