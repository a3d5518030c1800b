/*
 * Tests the destination checks. ziele_pruefen returns the first problem text for a Config's main
 * drive and backups, or nullopt, and fremde_ziele, fehlende_ziele, ziel_stand and
 * fehlendes_laufwerk sort destinations against the drive identities a project recorded. Drives
 * come from FakeLaufwerke over real temp folders, each with a label, serial number, disk number
 * and system flag. The last test uses real mounts. Recorded identities sit in Config maps keyed by
 * the destination's path text: kennungen hold serial numbers, etiketten labels, and dateisysteme a
 * file system id with its mount point.
 */
#include "karte/ziele_pruefen.h"

#include <gtest/gtest.h>

#include "detect/laufwerke.h"
#include "fake_laufwerke.h"
#include "mount_fixture.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

// Drives laid out in real folders: A and A2 are two partitions of one disk,
// B another disk, Karte a camera card, Sys the system volume (with a DCIM).
class ZielePruefen : public ::testing::Test {
 protected:
  ZielePruefen() {
    for (auto d : {"A/Film", "A/Film2", "A2/Film", "B/Film", "B/Film2", "Karte/DCIM", "Sys/DCIM", "Sys/Film", "Leer/Film"})
      fs::create_directories(o_ / d);
    // B/datei.txt is a file, for the case where a destination is not a folder.
    o_.datei("B/datei.txt", "x");
    lw_.dazu({.wurzel = o_ / "A", .label = "SHUTTLE", .seriennummer = 0xA, .platte = "8:0"});
    lw_.dazu({.wurzel = o_ / "A2", .label = "SHUTTLE2", .seriennummer = 0xA2, .platte = "8:0"});
    lw_.dazu({.wurzel = o_ / "B", .label = "RAID", .seriennummer = 0xB, .platte = "8:16"});
    // The card has an empty label, so messages fall back to its folder name.
    lw_.dazu({.wurzel = o_ / "Karte", .label = "", .seriennummer = 0xC, .platte = "179:0"});
    lw_.dazu({.wurzel = o_ / "Sys", .label = "root", .seriennummer = 0x5, .platte = "254:0", .system = true});
    // Leer has neither a serial number nor a disk number.
    lw_.dazu({.wurzel = o_ / "Leer", .label = "NOID", .platte = std::nullopt});
  }
  // Paths are made absolute under the temp folder; an empty dest_a stays an empty path, for the
  // missing main drive case.
  Config cfg(std::string dest_a, std::vector<std::string> backups = {}) const {
    Config c;
    c.production = "Harbour";
    c.dest_a = dest_a.empty() ? fs::path{} : o_ / dest_a;
    for (auto& b : backups) c.backups.push_back(o_ / b);
    return c;
  }
  // The string form is both the key of the Config maps and the text in messages.
  std::string p(const char* rel) const { return (o_ / rel).string(); }
  test::TempOrdner o_;
  test::FakeLaufwerke lw_;
};

TEST_F(ZielePruefen, OrderOfChecks) {
  const std::string dash = "\u2013";
  fs::create_directories(o_ / "RAID/Film");
  // A second drive also labelled RAID, with its own serial and disk, for the same-name cases.
  lw_.dazu({.wurzel = o_ / "RAID", .label = "RAID", .seriennummer = 0xF, .platte = "8:48"});
  struct Fall { const char* was; Config c; std::optional<std::string> text; };
  // Applies a change to a copy of the Config and returns it.
  auto mit = [](Config c, auto f) { f(c); return c; };
  // Where a case breaks several rules, the expected text is the earliest check's. A blank
  // production comes before a missing main drive, that before a folder structure, and an
  // unreachable backup before a foreign main drive.
  std::vector<Fall> faelle = {
      {"blank production wins", mit(cfg(""), [](Config& c) { c.production = " \t "; c.ordner = ""; }),
       "Please name the production"},
      {"no main drive before the folder structure", mit(cfg(""), [](Config& c) { c.ordner = ""; }),
       "Please choose a main drive"},
      {"folder structure", mit(cfg("A/Film", {"B/Film"}), [](Config& c) { c.ordner = "  "; }),
       "Please set a folder structure"},
      {"missing second backup before a foreign dest_a",
       mit(cfg("A/Film", {"B/Film", "B/fehlt"}), [&](Config& c) { c.kennungen[p("A/Film")] = "DEADBEEF"; }),
       p("B/fehlt") + " is not reachable"},
      {"a file is not reachable", cfg("A/Film", {"B/datei.txt"}), p("B/datei.txt") + " is not reachable"},
      {"foreign drive with another label", mit(cfg("A/Film", {"B/Film"}), [&](Config& c) { c.kennungen[p("B/Film")] = "0000000A"; }),
       "Another drive (RAID) is at " + p("B/Film") + " " + dash +
           " connect the drive you chose for this project, or use this one"},
      {"foreign drive, the chosen drive named by its recorded label",
       mit(cfg("A/Film", {"B/Film"}),
           [&](Config& c) {
             // The identities are the serial numbers as eight hex digits, as the matching case
             // with 0000000B for B shows. 0000000A is A's, so drive B at this folder is foreign.
             c.kennungen[p("B/Film")] = "0000000A";
             // With a recorded label, the message names the drive to connect by it.
             c.etiketten[p("B/Film")] = "SSD_B";
           }),
       "Another drive (RAID) is at " + p("B/Film") + " " + dash +
           " connect SSD_B, the drive you chose for this project, or use this one"},
      {"foreign drive, the chosen drive named by the folder it was mounted at",
       mit(cfg("A/Film", {"B/Film"}), [&](Config& c) { c.dateisysteme[p("B/Film")] = "uuid:x " + p("B"); }),
       "Another drive (RAID) is at " + p("B/Film") + " " + dash +
           " connect B, the drive you chose for this project, or use this one"},
      {"foreign drive with the chosen drive's recorded label",
       mit(cfg("A/Film", {"B/Film"}),
           [&](Config& c) {
             c.kennungen[p("B/Film")] = "0000000A";
             // The recorded label equals the label of the drive now there, so the message suspects
             // a second drive of the same name.
             c.etiketten[p("B/Film")] = "RAID";
           }),
       p("B/Film") + " is not the drive you chose for this project (another drive with the same name?) " + dash +
           " connect the right drive, or use this one"},
      {"foreign drive without a label",
       mit(cfg("A/Film", {"Karte/DCIM"}), [&](Config& c) { c.kennungen[p("Karte/DCIM")] = "0000000A"; }),
       "Another drive is at " + p("Karte/DCIM") + " " + dash +
           " connect the drive you chose for this project, or use this one"},
      {"foreign drive of the chosen drive's name",
       mit(cfg("A/Film", {"RAID/Film"}), [&](Config& c) { c.kennungen[p("RAID/Film")] = "0000000A"; }),
       p("RAID/Film") + " is not the drive you chose for this project (another drive with the same name?) " + dash +
           " connect the right drive, or use this one"},
      {"recorded under another text is not foreign",
       mit(cfg("A/Film", {"B/Film"}), [&](Config& c) { c.kennungen[p("B/Film") + "/"] = "0000000A"; }), std::nullopt},
      {"matching identity", mit(cfg("A/Film", {"B/Film"}), [&](Config& c) { c.kennungen[p("B/Film")] = "0000000B"; }),
       std::nullopt},
      {"camera card, named by its folder when it has no label", cfg("A/Film", {"Karte/DCIM"}),
       p("Karte/DCIM") + " is on a camera card (Karte) " + dash + " choose a drive, not a card"},
      {"the system drive is no destination (and never a card)", cfg("Sys/Film", {"B/Film"}),
       p("Sys/Film") + " is on the system disk " + dash + " choose a separate drive"},
      {"a recorded drive's folder left on the system drive",
       mit(cfg("Sys/Film", {"B/Film"}), [&](Config& c) { c.kennungen[p("Sys/Film")] = "0000000A"; }),
       p("Sys/Film") + " is not reachable"},
      {"two folders of one drive", cfg("A/Film", {"A/Film2"}),
       p("A/Film") + " and " + p("A/Film2") + " are on the same disk " + dash + " every copy needs its own disk"},
      {"two backups on one disk", cfg("A/Film", {"B/Film", "B/Film2"}),
       p("B/Film") + " and " + p("B/Film2") + " are on the same disk " + dash + " every copy needs its own disk"},
      {"a backup listed twice", cfg("A/Film", {"B/Film", "B/Film"}),
       p("B/Film") + " and " + p("B/Film") + " are on the same disk " + dash + " every copy needs its own disk"},
      {"two partitions of one disk", cfg("A/Film", {"A2/Film"}),
       p("A/Film") + " and " + p("A2/Film") + " are on the same disk " + dash + " every copy needs its own disk"},
      {"only a main drive", cfg("A/Film"), std::nullopt},
      {"all fine", cfg("A/Film", {"B/Film", "Leer/Film"}), std::nullopt},
  };
  // The text is compared exactly; nullopt means every check passed.
  for (const auto& f : faelle) EXPECT_EQ(ziele_pruefen(f.c, lw_, system_dateisystem()), f.text) << f.was;
}

TEST_F(ZielePruefen, WithoutDiskNumbers) {
  // Without disk numbers, whether two destinations share a disk is decided per volume.
  for (auto& v : lw_.volumes) v.platte.reset();
  // Different volumes with identities: apart.
  EXPECT_EQ(ziele_pruefen(cfg("A/Film", {"A2/Film"}), lw_, system_dateisystem()), std::nullopt);
  // One volume, even without an identity: together.
  auto text = ziele_pruefen(cfg("Leer/Film", {"Leer"}), lw_, system_dateisystem());
  ASSERT_TRUE(text);
  // A folder of Leer and Leer itself are one volume, even though Leer has no serial number.
  EXPECT_TRUE(text->starts_with(p("Leer/Film") + " and " + p("Leer") + " are on the same disk")) << *text;
  // A second mount point of one file system (same device number): together.
  lw_.volumes[1].nummer = lw_.volumes[0].nummer;
  // Volume 1 now has volume 0's device number, so A and A2 count as one file system.
  EXPECT_TRUE(ziele_pruefen(cfg("A/Film", {"A2/Film"}), lw_, system_dateisystem()).has_value());
}

TEST_F(ZielePruefen, FremdeZiele) {
  Config c = cfg("A/Film", {"B/Film", "A2/Film", "B/fehlt"});
  c.kennungen[p("A/Film")] = "0000000A";   // right
  c.kennungen[p("B/Film")] = "0000000A";   // wrong
  c.kennungen[p("A2/Film")] = "FFFFFFFF";  // wrong
  // B/fehlt does not exist, so it is never foreign despite its wrong identity.
  c.kennungen[p("B/fehlt")] = "00000000";  // can't be read: never foreign
  // Foreign destinations are listed in Config order, main destination first; A2/Film counts
  // because FFFFFFFF is not A2's serial.
  EXPECT_EQ(fremde_ziele(c, lw_, system_dateisystem()), (std::vector<fs::path>{o_ / "B/Film", o_ / "A2/Film"}));
  // Leer/Film has no recorded identity, so it is not foreign.
  EXPECT_FALSE(laufwerk_fremd(c, o_ / "Leer/Film", lw_, system_dateisystem()));
}

// A destination at a drive's mount point, recorded while the drive was
// mounted, then the drive unmounted with its mount folder left, replaced by
// another drive, or the folder on the system volume; with volume serial
// numbers readable and not. Only the chosen file system counts.
TEST(ZielStand, OnlyTheChosenFileSystemCounts) {
  enum Lage { gemountet, weg_auf_system, weg_auf_laufwerk, anderes_laufwerk, systemvolume };
  struct Fall {
    const char* was;
    Lage lage;
    ZielStand stand;
  };
  const std::vector<Fall> faelle = {
      {"mounted", gemountet, ZielStand::da},
      {"unmounted, its folder left on the system volume", weg_auf_system, ZielStand::fehlt},
      {"unmounted, its folder left on the drive below", weg_auf_laufwerk, ZielStand::fehlt},
      {"another drive mounted at the chosen place", anderes_laufwerk, ZielStand::fremd},
      {"a folder on the system volume", systemvolume, ZielStand::fehlt},
  };
  // Each case runs with serial numbers readable and unreadable, so the result must not rest on
  // them alone.
  for (bool lesbar : {true, false}) {
    for (const Fall& f : faelle) {
      SCOPED_TRACE(std::string(f.was) + (lesbar ? ", serial numbers readable" : ", serial numbers unreadable"));
      test::TempOrdner o;
      const fs::path ziel = o / "mnt/x/MAIN";
      fs::create_directories(ziel);
      fs::create_directories(o / "mnt/x/BACKUP");
      // Gives the serial number, or nullopt when serials are meant to be unreadable.
      auto serie = [&](std::uint32_t n) { return lesbar ? std::optional(n) : std::nullopt; };
      test::FakeLaufwerke lw;
      // The system volume sits at the temp root, so every folder not under another mount lies on
      // it.
      lw.dazu({.wurzel = o.pfad(), .label = "root", .seriennummer = serie(0x5), .platte = "254:0", .system = true});
      lw.dazu({.wurzel = o / "mnt/x/BACKUP", .label = "BACKUP", .seriennummer = serie(0xB), .platte = "8:16",
               .fs_id = "uuid:b"});
      // MAIN is mounted at the destination folder itself.
      lw.dazu({.wurzel = ziel, .label = "MAIN", .seriennummer = serie(0xA), .platte = "8:0", .fs_id = "uuid:a"});

      Config c;
      c.production = "Harbour";
      c.dest_a = ziel;
      c.backups = {o / "mnt/x/BACKUP"};
      // The identities are recorded while both drives are mounted, as a project does when the
      // drives are chosen.
      for (const auto& z : {c.dest_a, c.backups[0]}) {
        if (auto k = laufwerk_kennung_ordner(z, lw, system_dateisystem())) c.kennungen[z.string()] = *k;
        if (auto d = dateisystem_ordner(z, lw, system_dateisystem())) c.dateisysteme[z.string()] = *d;
      }
      // Both destinations must have a file system recorded, or the cases below would test nothing.
      ASSERT_EQ(c.dateisysteme.size(), 2u);

      switch (f.lage) {
        case gemountet: break;
        // MAIN goes, and its mount folder is left on the system volume.
        case weg_auf_system: lw.volumes.pop_back(); break;
        case weg_auf_laufwerk:
          lw.volumes.pop_back();
          // DATA is mounted above, so the left folder now lies on that drive.
          lw.dazu({.wurzel = o / "mnt", .label = "DATA", .seriennummer = serie(0xD), .platte = "8:32"});
          break;
        case anderes_laufwerk:
          // Same place, but a different serial and file system id, so another drive.
          lw.volumes.back().seriennummer = serie(0xE);
          lw.volumes.back().fs_id = "uuid:e";
          break;
        case systemvolume:
          // The main destination moves to a folder on the system volume that has no recorded
          // identity.
          c.dest_a = o / "Footage";
          fs::create_directories(c.dest_a);
          break;
      }
      EXPECT_EQ(ziel_stand(c, c.dest_a, lw, system_dateisystem()), f.stand);
      // The backup stays mounted in every case.
      EXPECT_EQ(ziel_stand(c, c.backups[0], lw, system_dateisystem()), ZielStand::da);
      auto text = ziele_pruefen(c, lw, system_dateisystem());
      switch (f.stand) {
        case ZielStand::da: EXPECT_EQ(text, std::nullopt); break;
        case ZielStand::fehlt:
          // A folder of the system disk is named so; the folder an unmounted drive left is not reachable,
          // and the page asks to connect that drive.
          if (f.lage == systemvolume) {
            EXPECT_EQ(text, c.dest_a.string() + " is on the system disk \u2013 choose a separate drive");
            // A system disk folder asks for no drive to connect.
            EXPECT_EQ(fehlendes_laufwerk(c, ziel_staende(c, lw, system_dateisystem()), *text, system_dateisystem()),
                      std::nullopt);
          } else {
            EXPECT_EQ(text, c.dest_a.string() + " is not reachable");
            // The unmounted drive is asked for as MAIN.
            EXPECT_EQ(fehlendes_laufwerk(c, ziel_staende(c, lw, system_dateisystem()), *text, system_dateisystem()),
                      "MAIN");
          }
          EXPECT_EQ(fehlende_ziele(c, lw, system_dateisystem()), std::vector<fs::path>{c.dest_a});
          EXPECT_TRUE(fremde_ziele(c, lw, system_dateisystem()).empty());
          break;
        case ZielStand::fremd:
          // A drive of the same label at the chosen place gets the same-name message.
          EXPECT_EQ(text, c.dest_a.string() +
                              " is not the drive you chose for this project (another drive with the same name?) "
                              "\u2013 connect the right drive, or use this one");
          EXPECT_TRUE(fehlende_ziele(c, lw, system_dateisystem()).empty());
          EXPECT_EQ(fremde_ziele(c, lw, system_dateisystem()), std::vector<fs::path>{c.dest_a});
          break;
      }
    }
  }
}

TEST(ZielePruefenEcht, RealDrives) {
  // Each TestMount mounts an image with a label. zweit bind-mounts a's mount point, a second mount
  // point of the same file system.
  test::TestMount a(test::Abbild{.label = "SHUTTLE_A"});
  ASSERT_TRUE(a.ok()) << a.fehler();
  test::TestMount b(test::Abbild{.label = "SHUTTLE_B"});
  ASSERT_TRUE(b.ok()) << b.fehler();
  test::TestMount karte(test::Abbild{.label = "EOS_DIGITAL"});
  ASSERT_TRUE(karte.ok()) << karte.fehler();
  test::TestMount zweit(test::Bind{a.ziel()});
  ASSERT_TRUE(zweit.ok()) << zweit.fehler();
  for (auto* m : {&a, &b}) fs::create_directories(m->ziel() / "Film");
  fs::create_directories(karte.ziel() / "DCIM/100CANON");

  Config c;
  c.production = "Harbour";
  c.dest_a = a.ziel() / "Film";
  c.backups = {b.ziel() / "Film"};
  // Two separately mounted images pass every check.
  EXPECT_EQ(ziele_pruefen(c, system_laufwerke(), system_dateisystem()), std::nullopt);

  // A backup on the bind mount lies on the main drive's disk.
  c.backups = {zweit.ziel()};
  auto text = ziele_pruefen(c, system_laufwerke(), system_dateisystem());
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->ends_with("are on the same disk \u2013 every copy needs its own disk")) << *text;

  c.backups = {karte.ziel() / "DCIM"};
  // A real card is recognised and named by its label.
  EXPECT_EQ(ziele_pruefen(c, system_laufwerke(), system_dateisystem()), (karte.ziel() / "DCIM").string() + " is on a camera card (EOS_DIGITAL) \u2013 choose a drive, not a card");
}

}  // namespace
}  // namespace ovrel
