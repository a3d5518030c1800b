// A card as cameras write it, exFAT, mounted through exfat-fuse as many
// machines mount it: the kernel numbers its files anew whenever it drops
// them from its caches, which a long copy on a busy machine makes likely.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "app/karten_fixture.h"
#include "fehler_dateisystem.h"
#include "platform/dateisystem_huelle.h"

namespace ovrel {
namespace {

using namespace test;

// Drops the kernel's dentry and inode caches again and again while it lives.
class CacheLeerer {
 public:
  CacheLeerer()
      : faden_([this] {
          while (!ende_) {
            std::ofstream("/proc/sys/vm/drop_caches") << "2";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  ~CacheLeerer() {
    ende_ = true;
    faden_.join();
  }

 private:
  std::atomic<bool> ende_{false};
  std::thread faden_;
};

bool caches_leeren() { return static_cast<bool>(std::ofstream("/proc/sys/vm/drop_caches") << "2" << std::flush); }

std::uint64_t inode(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// An exFAT image mounted through exfat-fuse into `m`; the test is skipped
// where FUSE or the driver is missing.
void exfat_einhaengen(std::optional<TestMount>& m, const char* label, unsigned megabytes) {
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse: FUSE is not available here";
  if (ausfuehren("command -v mount.exfat-fuse").status != 0) GTEST_SKIP() << "exfat-fuse is not installed";
  m.emplace(Abbild{.typ = "exfat", .label = label, .megabytes = megabytes});
  ASSERT_TRUE(m->ok()) << m->fehler();
}

class ExfatKarte : public KartenTest {
 protected:
  std::optional<TestMount> exfat;

  void SetUp() override {
    KartenTest::SetUp();
    exfat_einhaengen(exfat, "CARD", 64);
    if (IsSkipped() || HasFatalFailure()) return;
    const fs::path dcim = exfat->ziel() / "DCIM/100MEDIA";
    for (const char* clip : {"C0001.MP4", "C0002.MP4", "C0003.MP4"}) {
      clip_machen(dcim / clip);
      tags_setzen(dcim / clip, {"-Model=FX6", "-SerialNumber=4012345"});
    }
    for (int i = 0; i < 40; ++i) {
      fs::create_directories(exfat->ziel() / "PRIVATE/M4ROOT");
      std::ofstream(exfat->ziel() / fmt::format("PRIVATE/M4ROOT/F{:03}.XML", i)) << std::string(3000 + i, 'x');
    }
    name_geben(exfat->ziel(), "Ann");
  }

  fs::path clip(const char* name) const { return exfat->ziel() / "DCIM/100MEDIA" / name; }
};

// The fixture shows what a card does: its numbers change with the caches.
TEST_F(ExfatKarte, ACardCopiedWhileItsFilesAreNumberedAnewIsVerified) {
  const auto vorher = inode(clip("C0002.MP4"));
  ASSERT_TRUE(caches_leeren());
  ASSERT_NE(inode(clip("C0002.MP4")), vorher) << "the kernel kept the file's number: nothing is tested";
  {
    CacheLeerer leerer;
    sichern(exfat->ziel());
  }
  auto ende = letzte_karte();
  ASSERT_EQ(ende["state"], "done") << ende;
  auto eintraege = log();
  ASSERT_FALSE(eintraege.empty());
  EXPECT_EQ(eintraege.back().status.art, Kartenstatus::Art::Verifiziert);
  EXPECT_EQ(eintraege.back().files, 43u);
  for (const auto& ordner : {eintraege.back().dest_a, eintraege.back().backups.at(0)})
    EXPECT_TRUE(gleich(clip("C0002.MP4"), fs::path(ordner) / "DCIM/100MEDIA/C0002.MP4")) << ordner;
}

// A file rewritten after its read, its time set back, is never called
// verified, and the message names that file, however the card's files are
// numbered meanwhile.
TEST_F(ExfatKarte, AFileRewrittenAfterItsReadWithItsTimeSetBackIsNamed) {
  FehlerDateisystem medium;
  auto vorher = app;
  app = std::make_shared<AppState>(daten.pfad(), Umgebung{&medium, &system_laufwerke(), system_umgebung().uhr});
  app->config.setzen(vorher->config.kopie());
  app->projekt_offen.setzen(true);
  app->bestaetigt.setzen(true);
  name_geben(exfat->ziel(), "Ann");
  const fs::path ziel = clip("C0002.MP4");
  medium.nach_lesen(
      ziel, 0,
      [ziel] {
        { std::fstream(ziel, std::ios::in | std::ios::out | std::ios::binary) << "REWRITTEN"; }
        ausfuehren("touch -d '2024-01-01 12:00' " + shell_wort(ziel.string()));
      },
      true);
  {
    CacheLeerer leerer;
    sichern(exfat->ziel());
  }
  auto ende = letzte_karte();
  EXPECT_EQ(ende["state"], "error") << ende;
  // The file as it lies on the card.
  EXPECT_EQ(ende["message"],
            "DCIM/100MEDIA/C0002.MP4 changed while it was copied \u2013 make sure nothing writes to the card, then try again");
  auto eintraege = log();
  ASSERT_FALSE(eintraege.empty());
  EXPECT_NE(eintraege.back().status.art, Kartenstatus::Art::Verifiziert);
}

// A card file rewritten in place with its time set back, on exFAT through
// FUSE and on ext4, during its own read or after it, while the rest of the
// card is still read: never verified, the message names the file. ext4 keeps
// a change time a rewrite can't set back, so there the time goes back to the
// very one it had; exFAT keeps none, so there it goes back to an older one.
TEST_F(ExfatKarte, ARewriteWithItsTimeSetBackIsNamedWhetherDuringOrAfterItsRead) {
  kamera_karte();
  const fs::path ext4_karte = karte.ziel();
  fs::create_directories(ext4_karte / "PRIVATE/M4ROOT");
  for (int i = 0; i < 40; ++i)
    std::ofstream(ext4_karte / fmt::format("PRIVATE/M4ROOT/F{:03}.XML", i)) << std::string(3000 + i, 'x');
  struct Fall {
    const char* name;
    bool exfat;
    bool danach;  // rewritten while the card's last file is read, long after its own read
  };
  const Fall faelle[] = {
      {"exFAT, after its read", true, true},
      {"ext4, during its read", false, false},
      {"ext4, after its read", false, true},
  };
  const auto anfang = app;
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    const fs::path quelle = fall.exfat ? exfat->ziel() : ext4_karte;
    const fs::path ziel = quelle / "DCIM/100MEDIA/C0002.MP4";
    const fs::path ausloeser = fall.danach ? quelle / "PRIVATE/M4ROOT/F039.XML" : ziel;
    const std::string vorher = lesen(ziel);
    std::string zeit = fall.exfat ? "2024-01-01 12:00" : ausfuehren("stat -c %y " + shell_wort(ziel.string())).text;
    zeit = zeit.substr(0, zeit.find('\n'));
    FehlerDateisystem medium;
    app = std::make_shared<AppState>(daten.pfad(), Umgebung{&medium, &system_laufwerke(), system_umgebung().uhr});
    app->config.setzen(anfang->config.kopie());
    app->projekt_offen.setzen(true);
    app->bestaetigt.setzen(true);
    name_geben(quelle, "Ann");
    fs::remove_all(haupt.ziel() / "Test");
    fs::remove_all(backup.ziel() / "Test");
    medium.nach_lesen(
        ausloeser, 0,
        [ziel, zeit] {
          { std::fstream(ziel, std::ios::in | std::ios::out | std::ios::binary) << "REWRITTEN"; }
          ausfuehren("touch -d " + shell_wort(zeit) + " " + shell_wort(ziel.string()));
        },
        true);
    fenster.ereignisse.clear();
    sichern(quelle);
    auto ende = letzte_karte();
    EXPECT_EQ(ende["state"], "error") << ende;
    EXPECT_EQ(ende["message"], "DCIM/100MEDIA/C0002.MP4 changed while it was copied \u2013 make sure nothing writes "
                               "to the card, then try again");
    auto eintraege = log();
    ASSERT_FALSE(eintraege.empty());
    EXPECT_NE(eintraege.back().status.art, Kartenstatus::Art::Verifiziert);
    EXPECT_NE(lesen(ziel), vorher) << "the card file was not rewritten: nothing is tested";
    std::ofstream(ziel, std::ios::binary | std::ios::trunc) << vorher;
  }
  app = anfang;
}

// A backup drive formatted exFAT, mounted through exfat-fuse: it finds a
// name whatever its case.
class ExfatBackup : public KartenTest {
 protected:
  std::optional<TestMount> exfat;

  void SetUp() override {
    KartenTest::SetUp();
    exfat_einhaengen(exfat, "BACKUP", 32);
    if (IsSkipped() || HasFatalFailure()) return;
    Config c = app->config.kopie();
    c.backups = {exfat->ziel()};
    app->config.setzen(c);
  }
};

// Two card files, or two folders of the card, whose names differ only in
// case would be one on the backup: the card is refused before anything is
// made, naming them, and no copy lands in another's place.
TEST_F(ExfatBackup, NamesThatDifferOnlyInCaseAreRefusedBeforeAnythingIsMade) {
  kamera_karte();
  struct Fall {
    std::vector<std::pair<const char*, const char*>> dateien;  // path on the card, its text
    std::string meldung;
  };
  const Fall faelle[] = {
      {{{"CLIP/A.MOV", "upper"}, {"CLIP/a.mov", "lower"}}, "CLIP/A.MOV and CLIP/a.mov would be one file on "},
      {{{"CLIPS/DAY/X.MOV", "one"}, {"CLIPS/day/Y.MOV", "two"}}, "CLIPS/DAY and CLIPS/day would be one folder on "},
      {{{"TON/É_01.WAV", "upper"}, {"TON/é_01.WAV", "lower"}}, "TON/É_01.WAV and TON/é_01.WAV would be one file on "},
      {{{"ROMAN/Ⅰ.WAV", "upper"}, {"ROMAN/ⅰ.WAV", "lower"}}, "ROMAN/Ⅰ.WAV and ROMAN/ⅰ.WAV would be one file on "},
      {{{"KREIS/Ⓩ/A.MOV", "upper"}, {"KREIS/ⓩ/B.MOV", "lower"}}, "KREIS/Ⓩ and KREIS/ⓩ would be one folder on "},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.meldung);
    for (const auto& [pfad, text] : fall.dateien) {
      fs::create_directories((karte.ziel() / pfad).parent_path());
      std::ofstream(karte.ziel() / pfad) << text;
    }
    name_geben("Ilvy");
    fenster.ereignisse.clear();
    sichern(karte.ziel());
    auto ende = letzte_karte();
    EXPECT_EQ(ende["state"], "error") << ende;
    EXPECT_EQ(ende["message"], fall.meldung + exfat->ziel().string() +
                                   ", which ignores the case of names \u2013 use a drive that tells "
                                   "them apart");
    EXPECT_EQ(ende["reason"], "names");
    EXPECT_FALSE(fs::exists(haupt.ziel() / "Test"));
    EXPECT_FALSE(fs::exists(exfat->ziel() / "Test"));
    EXPECT_TRUE(log().empty());
    fs::remove_all(karte.ziel() / fs::path(fall.dateien.front().first).begin()->string());
  }
}

// Names the drive keeps apart are copied side by side: it folds one
// character to one, and "ß" has no upper case of one character.
TEST_F(ExfatBackup, NamesTheDriveKeepsApartAreBothCopied) {
  kamera_karte();
  const std::pair<const char*, const char*> dateien[] = {{"TON/Straße_01.WAV", "strasse klein"},
                                                         {"TON/STRASSE_01.WAV", "STRASSE GROSS"}};
  for (const auto& [pfad, text] : dateien) {
    fs::create_directories((karte.ziel() / pfad).parent_path());
    std::ofstream(karte.ziel() / pfad) << text;
  }
  name_geben("Ilvy");
  sichern(karte.ziel());
  auto ende = letzte_karte();
  ASSERT_EQ(ende["state"], "done") << ende;
  for (const fs::path& ziel : {haupt.ziel(), exfat->ziel()})
    for (const auto& [pfad, text] : dateien)
      EXPECT_EQ(lesen(ziel / "Test/Ilvy/Ilvy_Card 01" / pfad), text) << ziel / pfad;
}


// A file system that doesn't tell what it is: the card flow then folds names
// as it does for drives of no known kind, as a version of the program that
// didn't know exFAT's own fold did.
class ArtUnbekannt final : public DateisystemHuelle {
 public:
  using DateisystemHuelle::DateisystemHuelle;
  std::string dateisystem_art(const fs::path&) override { return {}; }
};

// Two clips named with a circled letter in its two cases, one name on exFAT.
class KreisPaar : public ExfatBackup {
 protected:
  const std::string meldung_ende = ", which ignores the case of names \u2013 use a drive that tells them apart";

  void SetUp() override {
    ExfatBackup::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    kamera_karte();
    fs::create_directories(karte.ziel() / "DCIM/100X");
    std::ofstream(karte.ziel() / "DCIM/100X/\u24B6.MOV") << "upper clip";
    std::ofstream(karte.ziel() / "DCIM/100X/\u24D0.MOV") << "lower clip";
  }

  // A new program state over `dateien` with this project, its names and `entries`.
  void neu_starten(Dateisystem& dateien, std::vector<Entry> entries) {
    auto vorher = app;
    app = std::make_shared<AppState>(daten.pfad(), Umgebung{&dateien, &system_laufwerke(), system_umgebung().uhr});
    app->config.setzen(vorher->config.kopie());
    app->registry.setzen(vorher->registry.kopie());
    app->entries.setzen(std::move(entries));
    app->projekt_offen.setzen(true);
    app->bestaetigt.setzen(true);
  }
};

// The pair is refused before a number is taken or a folder made, and so
// again when the card goes in a second time: never copied, never green.
TEST_F(KreisPaar, RefusedBeforeANumberOnEveryInsert) {
  name_geben("Ilvy");
  for (int mal = 1; mal <= 2; ++mal) {
    SCOPED_TRACE(mal);
    fenster.ereignisse.clear();
    sichern(karte.ziel());
    auto ende = letzte_karte();
    EXPECT_EQ(ende["state"], "error") << ende;
    EXPECT_EQ(ende["message"], "DCIM/100X/\u24B6.MOV and DCIM/100X/\u24D0.MOV would be one file on " +
                                   exfat->ziel().string() + meldung_ende);
    EXPECT_EQ(ende["reason"], "names");
    for (const auto& z : zustaende()) EXPECT_TRUE(z != "copying" && z != "done" && z != "warn") << z;
    EXPECT_TRUE(log().empty());
    EXPECT_TRUE(app->registry.kopie().counters.empty());
    EXPECT_FALSE(fs::exists(haupt.ziel() / "Test"));
    EXPECT_FALSE(fs::exists(exfat->ziel() / "Test"));
  }
}

// A run an earlier version began, which copied one clip of the pair to the
// exFAT drive and failed on the other after its number: inserted again the
// card is refused before anything is written, as a first run is. And a
// resume that folds as that version did never opens the verified copy of
// one clip for the other: the card fails naming both, the copy keeps its
// bytes, and no entry says verified.
TEST_F(KreisPaar, AnEarlierRunIsNeverGreenAndItsCopyIsNeverReplaced) {
  ArtUnbekannt aelter(system_dateisystem());
  neu_starten(aelter, {});
  name_geben("Ilvy");
  const fs::path ordner = exfat->ziel() / "Test/Ilvy/Ilvy_Card 01";
  const fs::path gross = ordner / "DCIM/100X/\u24B6.MOV", klein = ordner / "DCIM/100X/\u24D0.MOV";
  const std::string zwei_namen = klein.string() + " is the same file as " + gross.string();
  sichern(karte.ziel());
  auto ende = letzte_karte();
  EXPECT_EQ(ende["state"], "error") << ende;
  EXPECT_TRUE(ende["message"].get<std::string>().starts_with(zwei_namen)) << ende;
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].card_no, 1u);
  EXPECT_EQ(lesen(gross), "upper clip");

  // This version, inserted again: the resume checks the names first.
  neu_starten(system_dateisystem(), log());
  fenster.ereignisse.clear();
  sichern(karte.ziel());
  ende = letzte_karte();
  EXPECT_EQ(ende["state"], "error") << ende;
  EXPECT_EQ(ende["message"], "DCIM/100X/\u24B6.MOV and DCIM/100X/\u24D0.MOV would be one file on " + ordner.string() +
                                 meldung_ende);
  EXPECT_EQ(ende["reason"], "names");

  // The copy itself, folding as the earlier version did.
  neu_starten(aelter, log());
  fenster.ereignisse.clear();
  sichern(karte.ziel());
  ende = letzte_karte();
  EXPECT_EQ(ende["state"], "error") << ende;
  EXPECT_TRUE(ende["message"].get<std::string>().starts_with(zwei_namen)) << ende;

  EXPECT_EQ(lesen(gross), "upper clip");
  ASSERT_EQ(log().size(), 1u);
  EXPECT_NE(log()[0].status.art, Kartenstatus::Art::Verifiziert);
  EXPECT_FALSE(fs::exists(exfat->ziel() / "Test/Ilvy/Ilvy_Card 02"));
}

// Names exFAT can't store at all are refused before a number, naming the
// file and the drive.
TEST_F(ExfatBackup, NamesTheDriveCantStoreAreRefusedBeforeANumber) {
  kamera_karte();
  struct Fall {
    std::string name;   // as the card holds it
    std::string text;   // as the message shows it
    std::string grund;
  };
  const Fall faelle[] = {
      {"DJI_0099 caf\xE9.MP4", "DJI_0099 caf\uFFFD.MP4", "bytes that aren't UTF-8 text"},
      {"A:B.MOV", "A:B.MOV", "the character \u201c:\u201d"},
      {"WAS?.MOV", "WAS?.MOV", "the character \u201c?\u201d"},
      // Shown escaped, never as the raw character in the tile.
      {"ZEILE\nUMBRUCH.MOV", "ZEILE\\x0AUMBRUCH.MOV", "a control character"},
      {"CLIP\x07.MOV", "CLIP\\x07.MOV", "a control character"},
  };
  name_geben("Ilvy");
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.text);
    fs::create_directories(karte.ziel() / "DCIM/DJI");
    std::ofstream(karte.ziel() / "DCIM/DJI" / fall.name) << "clip";
    fenster.ereignisse.clear();
    sichern(karte.ziel());
    auto ende = letzte_karte();
    EXPECT_EQ(ende["state"], "error") << ende;
    EXPECT_EQ(ende["message"], "DCIM/DJI/" + fall.text + " can't be stored on " + exfat->ziel().string() +
                                   ", which is exFAT: the name holds " + fall.grund +
                                   " \u2013 use a drive that can store the name");
    EXPECT_EQ(ende["reason"], "names");
    EXPECT_TRUE(log().empty());
    EXPECT_TRUE(app->registry.kopie().counters.empty());
    EXPECT_FALSE(fs::exists(haupt.ziel() / "Test"));
    EXPECT_FALSE(fs::exists(exfat->ziel() / "Test"));
    fs::remove_all(karte.ziel() / "DCIM/DJI");
  }
}

}  // namespace
}  // namespace ovrel
