#include "karte/karten_identitaet.h"

#include <gtest/gtest.h>

#include <fstream>

#include "aufzeichnung.h"
#include "karte/fortschritt.h"
#include "karte/karte_melden.h"
#include "offload/karte_kopieren.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using test::TempOrdner;

std::string gross(char fuell) { return std::string(20000, fuell); }

void karte_legen(const TempOrdner& t, const std::string& wurzel) {
  t.datei(wurzel + "/DCIM/a.mp4", gross('a'));
  t.datei(wurzel + "/DCIM/b.mp4", "klein");
}

TEST(KartenIdentitaet, SameCardInTwoPlacesGivesTheSameValues) {
  TempOrdner t;
  karte_legen(t, "E");
  karte_legen(t, "F");
  EXPECT_EQ(karten_fingerabdruck(t / "E", system_dateisystem()), karten_fingerabdruck(t / "F", system_dateisystem()));
  EXPECT_EQ(karten_probe(t / "E", system_dateisystem()), karten_probe(t / "F", system_dateisystem()));
  EXPECT_EQ(karten_fingerabdruck(t / "E", system_dateisystem()).size(), 16u);
  EXPECT_EQ(hex16(0xab), "00000000000000ab");
}

TEST(KartenIdentitaet, WhatChangesWhich) {
  struct Fall {
    const char* was;
    std::function<void(const TempOrdner&)> aendern;
    bool fingerabdruck, probe;
  };
  std::vector<Fall> faelle = {
      {"rename", [](const TempOrdner& t) { std::filesystem::rename(t / "E/DCIM/b.mp4", t / "E/DCIM/c.mp4"); }, true, false},
      {"size", [](const TempOrdner& t) { t.datei("E/DCIM/b.mp4", "kleiner!"); }, true, true},
      {"middle", [](const TempOrdner& t) { auto s = gross('a'); s[10000] = 'x'; t.datei("E/DCIM/a.mp4", s); }, false, false},
      {"head", [](const TempOrdner& t) { auto s = gross('a'); s[10] = 'x'; t.datei("E/DCIM/a.mp4", s); }, false, true},
      {"tail", [](const TempOrdner& t) { auto s = gross('a'); s[19990] = 'x'; t.datei("E/DCIM/a.mp4", s); }, false, true},
  };
  for (const auto& f : faelle) {
    TempOrdner t;
    karte_legen(t, "E");
    auto fp = karten_fingerabdruck(t / "E", system_dateisystem()), probe = karten_probe(t / "E", system_dateisystem());
    f.aendern(t);
    EXPECT_EQ(karten_fingerabdruck(t / "E", system_dateisystem()) != fp, f.fingerabdruck) << f.was;
    EXPECT_EQ(karten_probe(t / "E", system_dateisystem()) != probe, f.probe) << f.was;
  }
}

// The probe taken from a copy's reads is the one read from the card: files
// of every size about the 4 KiB pieces and the copy's blocks, and a file
// the copy left out, which is read from the card.
TEST(KartenIdentitaet, TheProbeFromTheCopyIsTheProbeOfTheCard) {
  TempOrdner t;
  std::string muster;
  for (std::size_t i = 0; i < (std::size_t{8} << 20) + 9000; ++i) muster += static_cast<char>('a' + (i * 7919 % 251) % 26);
  const std::size_t mib8 = std::size_t{8} << 20;
  for (std::size_t groesse : std::vector<std::size_t>{0, 1, 4095, 4096, 4097, 8192, 8193, 12000, mib8, mib8 + 100, mib8 + 9000})
    t.datei("card/DCIM/F" + std::to_string(groesse) + ".MOV", muster.substr(groesse % 13, groesse));
  t.datei("card/DCIM/left out.MOV", muster.substr(0, 10000));
  std::filesystem::create_directories(t / "main");
  test::Aufzeichnung app;
  Fortschritt f = fortschritt_beginnen(app, "Copying", kartenkopf("id", "/src", "Ann", 1, system_laufwerke()));
  auto kopie = karte_kopieren(t / "card", t / "main", {}, {}, Pfadmenge{"DCIM/left out.MOV"}, false,
                              [&](std::uint64_t e, std::uint64_t g) { fortschritt_melden(f, e, g); }, system_dateisystem());
  ASSERT_TRUE(kopie) << kopie.error();
  const Dateiliste liste = dateiliste_lesen(system_dateisystem(), t / "card");
  for (const auto& d : kopie->dateien)
    EXPECT_EQ(d.fingerabdruck, fingerabdruck(t / "card" / d.pfad, system_dateisystem())) << d.pfad;
  EXPECT_EQ(karten_probe(t / "card", liste.dateien, kopie->dateien, system_dateisystem()),
            karten_probe(liste, system_dateisystem()));
}

// What a run knows of its card: the pieces its copy read give the card's
// probe; with only the first files and the long ones known, the probe of
// those, which files after them don't change.
TEST(Kartenprobe, TheCopysPiecesGiveTheCardsProbeAndAPartOnlyWhatItCovers) {
  TempOrdner t;
  for (int i = 0; i < 6; ++i) t.datei("card/DCIM/C" + std::to_string(i) + ".MOV", std::string(9000 + i, 'a' + i));
  std::filesystem::create_directories(t / "main");
  test::Aufzeichnung app;
  Fortschritt f = fortschritt_beginnen(app, "Copying", kartenkopf("id", "/src", "Ann", 1, system_laufwerke()));
  Kartenprobe stuecke(dateiliste_lesen(system_dateisystem(), t / "card"));
  std::vector<std::string> reihe;
  auto kopie = karte_kopieren(
      t / "card", t / "main", {}, {}, Pfadmenge{}, false,
      [&](std::uint64_t e, std::uint64_t g) { fortschritt_melden(f, e, g); }, system_dateisystem(), {},
      [&](const std::filesystem::path& relativ, const Dateieintrag& d) {
        reihe.push_back(relativ.generic_string());
        // The copy's third file on, as a run cut off there knows it.
        if (reihe.size() <= 2) {
          EXPECT_TRUE(stuecke.setzen(relativ, d.fingerabdruck));
        }
      });
  ASSERT_TRUE(kopie) << kopie.error();
  EXPECT_EQ(stuecke.vorne(), 2u);
  std::string probe;
  std::optional<std::uint64_t> dateien;
  stuecke.eintragen(probe, dateien);
  EXPECT_EQ(dateien, 2u);
  EXPECT_EQ(probe, stuecke.probe(2));
  EXPECT_FALSE(stuecke.setzen("DCIM/none.MOV", 1));

  // Another card of the same layout: one differing in a covered file has
  // another probe of the two, one differing after them the same.
  for (auto [datei, gleich] : {std::pair{"DCIM/C1.MOV", false}, std::pair{"DCIM/C4.MOV", true}}) {
    SCOPED_TRACE(datei);
    std::filesystem::remove_all(t / "other");
    std::filesystem::copy(t / "card", t / "other", std::filesystem::copy_options::recursive);
    std::string inhalt = test::lesen(t / "other" / datei);
    inhalt[0] = 'x';
    t.datei(std::string("other/") + datei, inhalt);
    Kartenprobe andere(dateiliste_lesen(system_dateisystem(), t / "other"));
    andere.lesen(2, system_dateisystem());
    EXPECT_EQ(andere.vorne(), 2u);
    EXPECT_EQ(andere.probe(2) == probe, gleich);
  }

  // The whole card: every piece from the copy, and the card's probe.
  for (const auto& d : kopie->dateien) stuecke.setzen(d.pfad, d.fingerabdruck);
  EXPECT_TRUE(stuecke.ganz());
  stuecke.eintragen(probe, dateien);
  EXPECT_FALSE(dateien);
  EXPECT_EQ(probe, karten_probe(t / "card", system_dateisystem()));
}

// The long files are the card's largest of 4 MiB or more, at most 64; their
// pieces are read with any part of the card, and count in its every probe.
TEST(Kartenprobe, TheLongFilesAreReadWithAnyPart) {
  TempOrdner t;
  t.datei("card/A/klein.JPG", std::string(20000, 'k'));
  // 66 long files (sparse), the two smallest not among the 64 taken.
  for (std::size_t i = 0; i < 66; ++i) {
    const auto pfad = t.datei("card/B/L" + std::to_string(100 + i) + ".MOV", "kopf");
    std::filesystem::resize_file(pfad, lange_datei_ab + (i < 2 ? i : 1000 + i));
  }
  auto probe0 = [&] {
    Kartenprobe stuecke(dateiliste_lesen(system_dateisystem(), t / "card"));
    stuecke.lesen(0, system_dateisystem());
    EXPECT_EQ(stuecke.vorne(), 0u);
    EXPECT_TRUE(stuecke.lange_bekannt());
    return stuecke.probe(0);
  };
  const std::string vorher = probe0();
  struct Fall {
    const char* datei;
    bool aendert;
  };
  for (const Fall& f : {Fall{"card/A/klein.JPG", false}, Fall{"card/B/L100.MOV", false},
                        Fall{"card/B/L101.MOV", false}, Fall{"card/B/L102.MOV", true}, Fall{"card/B/L165.MOV", true}}) {
    SCOPED_TRACE(f.datei);
    const auto groesse = std::filesystem::file_size(t / f.datei);
    {
      std::fstream datei(t / f.datei, std::ios::in | std::ios::out | std::ios::binary);
      datei.seekp(1);
      datei << 'X';
    }
    EXPECT_EQ(std::filesystem::file_size(t / f.datei), groesse);
    EXPECT_EQ(probe0() != vorher, f.aendert);
    {
      std::fstream datei(t / f.datei, std::ios::in | std::ios::out | std::ios::binary);
      datei.seekp(1);
      datei << (f.datei == std::string("card/A/klein.JPG") ? 'k' : 'o');
    }
  }
  // A card gone while it was read gives nothing.
  Kartenprobe stuecke(dateiliste_lesen(system_dateisystem(), t / "card"));
  stuecke.lesen(1, system_dateisystem(), {}, [] { return false; });
  EXPECT_EQ(stuecke.vorne(), 0u);
  EXPECT_FALSE(stuecke.lange_bekannt());
}

// A run's copies beyond what its entry records: a copy of the whole size
// must have the card file's pieces, one cut off its first bytes; a file
// without a copy, or with an empty one, has nothing to tell.
TEST(Kartenprobe, TheCopiesARunLeftBeyondItsRecordMustHoldWhatTheCardHolds) {
  const std::string inhalt = [] {
    std::string s;
    for (int i = 0; i < 30000; ++i) s += static_cast<char>('a' + i % 23);
    return s;
  }();
  struct Fall {
    const char* was;
    std::optional<std::string> kopie;  // none: no copy
    bool passt;
  };
  std::string anderes_ende = inhalt, anderer_anfang = inhalt;
  anderes_ende[29000] = '!';
  anderer_anfang[100] = '!';
  const std::vector<Fall> faelle = {
      {"the same", inhalt, true},
      {"no copy", std::nullopt, true},
      {"empty", std::string(), true},
      {"cut off, same start", inhalt.substr(0, 9000), true},
      {"cut off within the first piece", inhalt.substr(0, 1000), true},
      {"whole, other end", anderes_ende, false},
      {"cut off, other start", anderer_anfang.substr(0, 9000), false},
      {"longer", inhalt + "x", false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    TempOrdner t;
    t.datei("card/A/first.MOV", "erste");
    t.datei("card/B/second.MOV", inhalt);
    t.datei("folder/A/first.MOV", "andere");  // covered by the record: not looked at
    if (f.kopie) t.datei("folder/B/second.MOV", *f.kopie);
    Kartenprobe stuecke(dateiliste_lesen(system_dateisystem(), t / "card"));
    EXPECT_EQ(stuecke.kopien_passen(1, {t / "folder"}, system_dateisystem()), f.passt);
  }
  // Two drives' folders: a copy damaged on one drive is told by the other's.
  struct Zwei {
    const char* was;
    std::optional<std::string> haupt, backup;
    bool passt;
  };
  const std::vector<Zwei> zwei = {
      {"damaged on the main drive", anderes_ende, inhalt, true},
      {"damaged on the backup", inhalt, anderer_anfang, true},
      {"cut off on the main drive, damaged on the backup", inhalt.substr(0, 9000), anderes_ende, true},
      {"other on both", anderes_ende, anderer_anfang, false},
      {"other on the main drive, none on the backup", anderes_ende, std::nullopt, false},
  };
  for (const Zwei& f : zwei) {
    SCOPED_TRACE(f.was);
    TempOrdner t;
    t.datei("card/A/first.MOV", "erste");
    t.datei("card/B/second.MOV", inhalt);
    if (f.haupt) t.datei("main/B/second.MOV", *f.haupt);
    if (f.backup) t.datei("backup/B/second.MOV", *f.backup);
    Kartenprobe stuecke(dateiliste_lesen(system_dateisystem(), t / "card"));
    EXPECT_EQ(stuecke.kopien_passen(1, {t / "main", t / "backup"}, system_dateisystem()), f.passt);
  }
}

}  // namespace
}  // namespace ovrel
