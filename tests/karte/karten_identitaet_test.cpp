#include "karte/karten_identitaet.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ovrel
