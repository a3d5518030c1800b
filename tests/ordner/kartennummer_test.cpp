#include "ordner/kartennummer.h"

#include <gtest/gtest.h>

#include <limits>

#include "temp_ordner.h"

namespace ovrel {
namespace {

using test::TempOrdner;

OrdnerWerte ilvy() { return {.name = "Ilvy", .project = "Townhall", .card = 0}; }

TEST(NummerLesen, DigitsWithinThirtyTwoBits) {
  const std::pair<std::string, std::optional<std::uint32_t>> faelle[] = {
      {"07", 7u}, {" 12 ", 12u}, {"+5", 5u}, {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
      {"99999999999", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {"-1", std::nullopt},
      {"1b", std::nullopt}, {"++1", std::nullopt}, {"1 2", std::nullopt},
  };
  for (const auto& [text, zahl] : faelle) EXPECT_EQ(nummer_lesen(text), zahl) << text;
}

TEST(EintragNummer, TemplateShapeThenCardAndKarte) {
  KartenMuster standard{"Ilvy_Card ", ""};
  KartenMuster mit_suffix{"C", "_A"};
  struct Fall {
    std::string name;
    KartenMuster muster;
    std::optional<std::uint32_t> nummer;
  };
  const Fall faelle[] = {
      {"Ilvy_Card 07", standard, 7u},
      {"Ilvy_Card 07b", standard, std::nullopt},
      {"Ilvy_Card ", standard, std::nullopt},
      {"Ilvy_Card 99999999999", standard, std::nullopt},  // too large: no fall-back
      {"Orvik_Card 09", standard, std::nullopt},
      {"Card 05", standard, 5u},
      {"Karte 4", standard, 4u},
      {"Card 3", mit_suffix, 3u},
      {"Card", standard, std::nullopt},
      {"Karte", standard, std::nullopt},
      {"Karte x", standard, std::nullopt},
      {"C12_A", mit_suffix, 12u},
      {"C12_B", mit_suffix, std::nullopt},
      {"C_A", mit_suffix, std::nullopt},
      {"Ilvy_Card \xff", standard, std::nullopt},
  };
  for (const auto& f : faelle) EXPECT_EQ(eintrag_nummer(f.name, f.muster), f.nummer) << f.name;
}

TEST(OrdnerNummerFinden, ListsTheFolderAboveTheCardFolder) {
  TempOrdner t;
  auto prod = t / "Townhall";
  EXPECT_EQ(ordner_nummer_finden(system_dateisystem(), vorlage_standard(), ilvy(), prod), 0u);  // missing folder
  std::filesystem::create_directories(prod / "Ilvy");
  EXPECT_EQ(ordner_nummer_finden(system_dateisystem(), vorlage_standard(), ilvy(), prod), 0u);  // empty folder
  std::filesystem::create_directories(prod / "Ilvy" / "Ilvy_Card 07");
  std::filesystem::create_directories(prod / "Ilvy" / "Ilvy_Card 07b");
  std::filesystem::create_directories(prod / "Ilvy" / "Ilvy_Card 99999999999");
  t.datei("Townhall/Ilvy/Card 05");
  t.datei("Townhall/Ilvy/Karte 9");
  std::filesystem::create_directories(prod / "Orvik" / "Orvik_Card 30");
  EXPECT_EQ(ordner_nummer_finden(system_dateisystem(), vorlage_standard(), ilvy(), prod), 9u);
  EXPECT_EQ(ordner_nummer_finden(system_dateisystem(), "   ", ilvy(), prod), 0u);
}

TEST(OrdnerNummerFinden, UpperLevelsRenderedWithCardZeroZero) {
  TempOrdner t;
  auto werte = ilvy();
  werte.date = "2026-12-13";
  werte.serial = "4012345";
  std::filesystem::create_directories(t / "P/2026-12-13/Ilvy/C14_4012345");
  std::filesystem::create_directories(t / "P/2026-12-13/Ilvy/C15_999");
  EXPECT_EQ(ordner_nummer_finden(system_dateisystem(), "{date}/{name}/C{card}_{serial}", werte, t / "P"), 14u);
  std::filesystem::create_directories(t / "P/Ilvy_03");
  EXPECT_EQ(ordner_nummer_finden(system_dateisystem(), "{name}_{card}", werte, t / "P"), 3u);
}

TEST(KartennummerSuchen, FoldersOnEveryDestinationAndTheLog) {
  TempOrdner t;
  auto a = t / "A/Townhall";
  auto b = t / "B/Townhall";
  std::filesystem::create_directories(b / "Ilvy" / "Ilvy_Card 03");
  std::vector<Entry> log(3);
  log[0] = {.production = "Townhall", .kameramann = "Ilvy", .card_no = 2};
  log[1] = {.production = "Townhall", .kameramann = "Orvik", .card_no = 8};
  log[2] = {.production = "Other", .kameramann = "Ilvy", .card_no = 11};
  EXPECT_EQ(kartennummer_suchen(system_dateisystem(), {a, b}, vorlage_standard(), ilvy(), log, "Townhall", "Ilvy"), 3u);
  log[0].card_no = 6;
  EXPECT_EQ(kartennummer_suchen(system_dateisystem(), {a, b}, vorlage_standard(), ilvy(), log, "Townhall", "Ilvy"), 6u);
  EXPECT_EQ(kartennummer_suchen(system_dateisystem(), {}, vorlage_standard(), ilvy(), log, "Townhall", "Ilvy"), 6u);
  EXPECT_EQ(kartennummer_suchen(system_dateisystem(), {}, vorlage_standard(), ilvy(), log, "Townhall", "Nobody"), std::nullopt);
  EXPECT_EQ(kartennummer_suchen(system_dateisystem(), {a}, vorlage_standard(), ilvy(), {}, "Townhall", "Nobody"), 0u);
}

TEST(Kartennummer, CounterAndFoundNumber) {
  struct Fall {
    std::optional<std::uint32_t> zaehler;
    std::uint32_t gefunden;
    std::uint32_t naechste;
  };
  const Fall faelle[] = {
      {std::nullopt, 0, 1}, {12, 15, 16}, {20, 15, 21}, {0, 0, 1},
      {std::numeric_limits<std::uint32_t>::max(), 0, std::numeric_limits<std::uint32_t>::max()},
  };
  for (const auto& f : faelle) {
    Zaehler z;
    if (f.zaehler) z["Townhall/Ilvy"] = *f.zaehler;
    EXPECT_EQ(kartennummer_vergeben(z, "Townhall", "Ilvy", f.gefunden), f.naechste);
    EXPECT_EQ(z.at("Townhall/Ilvy"), f.naechste);
  }
}

TEST(Kartennummer, MerkenOnlyRaises) {
  Zaehler z;
  kartennummer_merken(z, "Townhall", "Ilvy", 4);
  EXPECT_EQ(z.at("Townhall/Ilvy"), 4u);
  kartennummer_merken(z, "Townhall", "Ilvy", 2);
  EXPECT_EQ(z.at("Townhall/Ilvy"), 4u);
  kartennummer_merken(z, "Townhall", "Orvik", 0);
  EXPECT_EQ(z.at("Townhall/Orvik"), 0u);
  EXPECT_EQ(kartennummer_vergeben(z, "Townhall", "Ilvy", 0), 5u);
}

// A number taken back goes only while the counter still stands at it.
TEST(Kartennummer, ZuruecknehmenOnlyWhileTheCounterStandsAtTheNumber) {
  struct Fall {
    const char* name;
    std::optional<std::uint32_t> stand, vorher;
    std::uint32_t nummer;
    std::optional<std::uint32_t> danach;
  };
  const Fall faelle[] = {
      {"first number of a name", 1u, std::nullopt, 1, std::nullopt},
      {"a later number", 4u, 3u, 4, 3u},
      {"another card took one since", 5u, 3u, 4, 5u},
      {"no counter", std::nullopt, std::nullopt, 1, std::nullopt},
      {"the counter stood there before", 4u, 4u, 4, 4u},
  };
  for (const auto& f : faelle) {
    Zaehler z;
    if (f.stand) z["Townhall/Ilvy"] = *f.stand;
    EXPECT_EQ(kartennummer_zuruecknehmen(z, "Townhall", "Ilvy", f.nummer, f.vorher), f.stand != f.danach) << f.name;
    EXPECT_EQ(zaehlerstand(z, "Townhall", "Ilvy"), f.danach) << f.name;
  }
}

}  // namespace
}  // namespace ovrel
