#include "karte/karten_identitaet.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ovrel
