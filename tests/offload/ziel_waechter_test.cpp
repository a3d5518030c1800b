// What the copy may never do to its destinations: write outside a card
// folder whose drive went away, or write over a copy verified earlier in the
// run through a second name for it.
#include "offload/ziel_waechter.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fehler_dateisystem.h"
#include "grossblindes_dateisystem.h"
#include "mount_fixture.h"
#include "platform/dateien.h"
#include "platform/dateisystem_huelle.h"
#include "offload/karte_kopieren.h"
#include "offload/namenskollision.h"
#include "shell.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

const Fortschrittsmeldung still = [](std::uint64_t, std::uint64_t) {};
const std::vector<Pruefsumme> algos{Pruefsumme::Md5};

std::vector<std::string> alles_unter(const fs::path& ordner) {
  std::vector<std::string> namen;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec))
    namen.push_back(it->path().lexically_relative(ordner).string());
  return namen;
}

// A backup drive unmounted (lazily, as a yanked USB drive is) while the card
// copies: the rest of the card must not land on the disk below the bare
// mount point, and the copy must fail naming the card folder.
TEST(ZielWaechter, ADestinationThatGoesAwayFailsAndNothingLandsBelowItsMountPoint) {
  struct Fall {
    const char* name;
    bool kopie;         // the file read when the drive goes: a copy on the backup, or the source
    const char* datei;  // relative to the card
    int lesung;         // the drive goes after this read of it
  };
  const std::vector<Fall> faelle = {
      {"between two files: after the read-back of the first", true, "DCIM/A001.MOV", 0},
      {"while a file is copied", false, "DCIM/A002.MOV", 0},
      {"while the last file is copied", false, "XML/C.XML", 0},
      {"while a hidden file the card's own ASC MHL lists is copied", false, ".hidden/D.BIN", 0},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    test::TempOrdner tmp;
    tmp.datei("card/DCIM/A001.MOV", std::string(100000, 'a'));
    tmp.datei("card/DCIM/A002.MOV", std::string(5000, 'b'));
    tmp.datei("card/XML/C.XML", "c");
    tmp.datei("card/.hidden/D.BIN", std::string(5000, 'd'));
    std::vector<fs::path> dazu;
    if (f.datei[0] == '.') dazu.push_back(f.datei);
    test::TestMount backup(test::Tmpfs{});
    ASSERT_TRUE(backup.ok()) << backup.fehler();
    const fs::path haupt = tmp / "main/Card 01";
    const fs::path karte = backup.ziel() / "Prod/Card 01";
    fs::create_directories(haupt);
    fs::create_directories(karte);
    test::FehlerDateisystem dfs;
    const fs::path mount = backup.ziel();
    const fs::path datei = (f.kopie ? karte : tmp / "card") / f.datei;
    dfs.nach_lesen(datei, f.lesung, [mount] { test::ausfuehren("umount -l " + test::shell_wort(mount)); });

    auto k = karte_kopieren(tmp / "card", haupt, {karte}, algos, {}, false, still, dfs, dazu);
    ASSERT_FALSE(k) << "a copy whose drive went away is no verified copy";
    EXPECT_EQ(k.error(), karte.string() + " went away during the copy");
    EXPECT_EQ(alles_unter(mount), std::vector<std::string>{}) << "written to the disk below the mount point";
  }
}

// Names such a destination can't tell apart: the card fails before anything
// is copied, fresh and resumed, naming both files, and the copy made earlier
// stays whole.
TEST(ZielWaechter, NamesADestinationCantTellApartFailBeforeTheCopy) {
 for (bool eigene_inodes : {false, true}) {
  SCOPED_TRACE(eigene_inodes ? "each spelling its own inode" : "one inode");
  test::TempOrdner tmp;
  tmp.datei("card/CLIP/A.MOV", std::string(70000, 'A'));
  tmp.datei("card/CLIP/a.mov", std::string(70000, 'a'));
  const fs::path haupt = tmp / "main/Card 01";
  const fs::path karte = tmp / "exfat/Prod/Card 01";
  fs::create_directories(haupt);
  fs::create_directories(karte);
  test::GrossblindesDateisystem dfs(tmp / "exfat", eigene_inodes);
  ASSERT_TRUE(ignoriert_gross(dfs, karte));
  EXPECT_FALSE(ignoriert_gross(dfs, haupt));
  EXPECT_FALSE(ignoriert_gross(system_dateisystem(), karte));

  const std::string text = "CLIP/A.MOV and CLIP/a.mov would be one file on " + karte.string() +
                           ", which ignores the case of names – use a drive that tells them apart";
  auto k = karte_kopieren(tmp / "card", haupt, {karte}, algos, {}, false, still, dfs);
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error(), text);
  EXPECT_EQ(alles_unter(karte), std::vector<std::string>{});

  // An earlier run (before this check) left the first copy verified there.
  fs::create_directories(karte / "CLIP");
  fs::copy_file(tmp / "card/CLIP/A.MOV", karte / "CLIP/A.MOV");
  k = karte_kopieren_fortsetzen(tmp / "card", haupt, {karte}, algos, still, dfs);
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error(), text);
  EXPECT_EQ(test::lesen(karte / "CLIP/A.MOV"), std::string(70000, 'A'));
  EXPECT_EQ(alles_unter(karte), (std::vector<std::string>{"CLIP", "CLIP/A.MOV"})) << "the probe stays behind";
 }
}

// Without the check before the copy, the engine itself never opens a copy it
// verified earlier in the run through its other name.
TEST(ZielWaechter, ASecondNameOfAVerifiedCopyIsNeverOpened) {
  for (bool eigene_inodes : {false, true}) {
    SCOPED_TRACE(eigene_inodes ? "each spelling its own inode" : "one inode");
    test::TempOrdner tmp;
    const fs::path karte = tmp / "exfat/Card 01";
    fs::create_directories(karte / "CLIP");
    tmp.datei("exfat/Card 01/CLIP/A.MOV", std::string(70000, 'A'));
    tmp.datei("exfat/Card 01/CLIP/B.MOV", std::string(70000, 'B'));
    test::GrossblindesDateisystem dfs(tmp / "exfat", eigene_inodes);
    ZielWaechter w(dfs);
    ASSERT_TRUE(w.beginnen({karte}));
    w.verifiziert(karte / "CLIP/A.MOV");
    auto datei = w.schreiben_oeffnen(karte / "CLIP/a.mov", Anlegen::Kuerzen);
    ASSERT_FALSE(datei);
    EXPECT_EQ(w.verweigerung(), (karte / "CLIP/a.mov").string() + " is the same file as " +
                                    (karte / "CLIP/A.MOV").string() +
                                    ", copied and verified already – the destination doesn't tell the two names apart");
    EXPECT_EQ(test::lesen(karte / "CLIP/A.MOV"), std::string(70000, 'A'));

    // Not verified in this run, yet still another file's name: not opened either.
    datei = w.schreiben_oeffnen(karte / "CLIP/b.mov", Anlegen::Kuerzen);
    ASSERT_FALSE(datei);
    EXPECT_EQ(w.verweigerung(), (karte / "CLIP/b.mov").string() + " is the same file as " +
                                    (karte / "CLIP/B.MOV").string() +
                                    " – the destination doesn't tell the two names apart");
    EXPECT_EQ(test::lesen(karte / "CLIP/B.MOV"), std::string(70000, 'B'));
    EXPECT_TRUE(w.schreiben_oeffnen(karte / "CLIP/B.MOV", Anlegen::Kuerzen)) << "its own name opens";
  }
}

// Whatever the reason two names lead to one file on a destination (here a
// hard link left by someone), a resume never opens a copy verified earlier in
// the run again: opening would cut it to nothing.
TEST(ZielWaechter, ACopyVerifiedInTheRunIsNeverOpenedAgain) {
  test::TempOrdner tmp;
  tmp.datei("card/A.MOV", std::string(9000, 'a'));
  tmp.datei("card/B.MOV", std::string(9000, 'b'));
  const fs::path haupt = tmp / "main/Card 01";
  const fs::path backup = tmp / "backup/Card 01";
  fs::create_directories(haupt);
  fs::create_directories(backup);
  auto erst = karte_kopieren(tmp / "card", haupt, {backup}, algos, {}, false, still, system_dateisystem());
  ASSERT_TRUE(erst) << erst.error();
  fs::remove(backup / "B.MOV");
  fs::create_hard_link(backup / "A.MOV", backup / "B.MOV");

  auto k = karte_kopieren_fortsetzen(tmp / "card", haupt, {backup}, algos, still, system_dateisystem());
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error(), (backup / "B.MOV").string() + " is the same file as " + (backup / "A.MOV").string() +
                           ", copied and verified already – the destination doesn't tell the two names apart");
  EXPECT_EQ(test::lesen(backup / "A.MOV"), std::string(9000, 'a'));
}

TEST(ZielWaechter, CardFoldersMustExistAndFoldersGrowOnlyBelowThem) {
  test::TempOrdner tmp;
  tmp.datei("card/DCIM/A.MOV", "a");
  auto k = karte_kopieren(tmp / "card", tmp / "main/Card 01", {}, algos, {}, false, still, system_dateisystem());
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error(), "Couldn't open the card folder " + (tmp / "main/Card 01").string() + ": No such file or directory");
  EXPECT_FALSE(fs::exists(tmp / "main"));

  ZielWaechter w(system_dateisystem());
  fs::create_directories(tmp / "main/Card 01");
  ASSERT_TRUE(w.beginnen({tmp / "main/Card 01"}));
  EXPECT_TRUE(w.ordner_anlegen(tmp / "main/Card 01/DCIM/100"));
  EXPECT_TRUE(fs::is_directory(tmp / "main/Card 01/DCIM/100"));
  fs::remove_all(tmp / "main");
  auto ok = w.ordner_anlegen(tmp / "main/Card 01/DCIM/101");
  ASSERT_FALSE(ok);
  EXPECT_EQ(w.verweigerung(), (tmp / "main/Card 01").string() + " went away during the copy");
  EXPECT_FALSE(fs::exists(tmp / "main"));
  EXPECT_EQ(w.pruefen(), (tmp / "main/Card 01").string() + " went away during the copy");
}

// A folder is made once in a run; one removed meanwhile is made again when
// the next file goes into it, and a card folder that went away still refuses
// a folder made before.
TEST(ZielWaechter, AFolderRemovedDuringTheRunIsMadeAgain) {
  test::TestMount backup(test::Tmpfs{});
  ASSERT_TRUE(backup.ok()) << backup.fehler();
  const fs::path karte = backup.ziel() / "Card 01";
  fs::create_directories(karte);
  ZielWaechter w(system_dateisystem());
  ASSERT_TRUE(w.beginnen({karte}));
  ASSERT_TRUE(w.ordner_anlegen(karte / "DCIM/100"));
  ASSERT_TRUE(w.schreiben_oeffnen(karte / "DCIM/100/A.MOV", Anlegen::Exklusiv));

  fs::remove_all(karte / "DCIM");
  ASSERT_TRUE(w.ordner_anlegen(karte / "DCIM/100"));
  auto datei = w.schreiben_oeffnen(karte / "DCIM/100/B.MOV", Anlegen::Exklusiv);
  ASSERT_TRUE(datei) << datei.error().message();
  ASSERT_TRUE((*datei)->abschliessen());
  EXPECT_TRUE(fs::is_regular_file(karte / "DCIM/100/B.MOV"));

  test::ausfuehren("umount -l " + test::shell_wort(backup.ziel()));
  fs::create_directories(karte);  // a bare folder of the same name below the mount point left behind
  EXPECT_FALSE(w.ordner_anlegen(karte / "DCIM/100"));
  EXPECT_FALSE(w.schreiben_oeffnen(karte / "DCIM/100/C.MOV", Anlegen::Exklusiv));
  EXPECT_EQ(w.verweigerung(), karte.string() + " went away during the copy");
  EXPECT_EQ(alles_unter(backup.ziel()), std::vector<std::string>{"Card 01"});
}

// Unmounts a drive lazily the moment the first folder below its card folder
// is made, after the guard found the card folder in place; with `blanker`
// a card folder of the same name is left in the bare mount folder.
class AbhaengenBeimAnlegen : public DateisystemHuelle {
 public:
  AbhaengenBeimAnlegen(test::TestMount& laufwerk, fs::path blanker)
      : DateisystemHuelle(system_dateisystem()), laufwerk_(laufwerk), blanker_(std::move(blanker)) {}
  std::expected<void, std::error_code> ordner_neu_anlegen(const fs::path& ordner) override {
    if (!abgehaengt_) {
      abgehaengt_ = true;
      test::ausfuehren("umount -l " + test::shell_wort(laufwerk_.ziel()));
      if (!blanker_.empty()) fs::create_directories(blanker_);
    }
    return innen().ordner_neu_anlegen(ordner);
  }

 private:
  test::TestMount& laufwerk_;
  fs::path blanker_;
  bool abgehaengt_ = false;
};

// A drive that goes away between the guard's look and the making of a folder
// below its card folder: nothing is made above the card folder, and a folder
// that landed in a card folder left in the bare mount folder goes again.
TEST(ZielWaechter, AFolderMadeAsTheDriveGoesLeavesNothingInTheBareMountFolder) {
  for (bool blanker_kartenordner : {false, true}) {
    SCOPED_TRACE(blanker_kartenordner ? "a bare card folder left" : "nothing left");
    test::TestMount backup(test::Tmpfs{});
    ASSERT_TRUE(backup.ok()) << backup.fehler();
    const fs::path karte = backup.ziel() / "Prod/Ann/Card 01";
    fs::create_directories(karte);
    AbhaengenBeimAnlegen medium(backup, blanker_kartenordner ? karte : fs::path());
    ZielWaechter w(medium);
    ASSERT_TRUE(w.beginnen({karte}));
    EXPECT_FALSE(w.ordner_anlegen(karte / "DCIM/100"));
    const std::vector<std::string> bleibt =
        blanker_kartenordner ? std::vector<std::string>{"Prod", "Prod/Ann", "Prod/Ann/Card 01"} : std::vector<std::string>{};
    EXPECT_EQ(alles_unter(backup.ziel()), bleibt);
  }
}

TEST(Namenskollision, PathsThatDifferOnlyInCase) {
  using Pfade = std::vector<fs::path>;
  EXPECT_EQ(gross_kollision(Pfade{"A/b.mov", "A/c.mov"}), std::nullopt);
  EXPECT_EQ(gross_kollision(Pfade{"CLIP/A.MOV", "B", "CLIP/a.mov"}), (std::pair<fs::path, fs::path>{"CLIP/A.MOV", "CLIP/a.mov"}));
  EXPECT_EQ(gross_kollision(Pfade{"Clip/x", "CLIP/x"}), (std::pair<fs::path, fs::path>{"Clip/x", "CLIP/x"}));
  EXPECT_EQ(gross_kollision(Pfade{"\xc3\xa4.wav", "\xc3\x84.wav"}), (std::pair<fs::path, fs::path>{"\xc3\xa4.wav", "\xc3\x84.wav"}));
  // Folders whose names differ only in case would be one folder, whatever files they hold.
  EXPECT_EQ(gross_kollision(Pfade{"CLIPS/day/X.MOV", "CLIPS/DAY/Y.MOV"}), (std::pair<fs::path, fs::path>{"CLIPS/day", "CLIPS/DAY"}));
  EXPECT_EQ(gross_kollision(Pfade{"A/b/c/1", "A/b/C/2"}), (std::pair<fs::path, fs::path>{"A/b/c", "A/b/C"}));
  EXPECT_EQ(gross_kollision(Pfade{"CLIP/x", "clip/X/y"}), (std::pair<fs::path, fs::path>{"CLIP", "clip"}));
  EXPECT_EQ(gross_kollision(Pfade{"CLIP/x", "CLIP/X/y"}), (std::pair<fs::path, fs::path>{"CLIP/x", "CLIP/X"}));
  EXPECT_EQ(gross_kollision(Pfade{"DCIM/100/A.MOV", "DCIM/100/B.MOV", "DCIM/101/A.MOV"}), std::nullopt);
  // Such a drive folds one character to one: "ß" has no such upper case.
  EXPECT_EQ(gross_kollision(Pfade{"Straße_01.WAV", "STRASSE_01.WAV"}), std::nullopt);
  EXPECT_EQ(gross_kollision(Pfade{"É.mov", "é.mov"}), (std::pair<fs::path, fs::path>{"É.mov", "é.mov"}));
}

}  // namespace
}  // namespace ovrel
