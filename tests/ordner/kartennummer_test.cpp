/*
 * Tests the card-number logic against a real file system built in a TempOrdner. It covers reading
 * a number from text and matching folder entries against a level's prefix and suffix. It covers
 * finding the highest number in use across every destination and the log. It also covers the
 * counter, keyed as "production/name", that hands out, records and takes back numbers. Numbers
 * given back by failed starts are held for the card that had them until that card is retried.
 */
#include "ordner/kartennummer.h"

#include <gtest/gtest.h>

#include <limits>

#include "temp_ordner.h"

namespace ovrel {
namespace {

using test::TempOrdner;

// Values for the name Ilvy in production Townhall, with card 0; date, model and serial stay empty
// unless a test sets them.
OrdnerWerte ilvy() { return {.name = "Ilvy", .project = "Townhall", .card = 0}; }

TEST(NummerLesen, DigitsWithinThirtyTwoBits) {
  // Blanks around the digits and one leading plus are accepted. An empty text, a lone sign, a
  // minus, trailing letters, a doubled sign and inner blanks are refused. 4294967295 is the
  // largest value; "4294967296", one past it, gives nullopt rather than wrapping to 0.
  const std::pair<std::string, std::optional<std::uint32_t>> faelle[] = {
      {"07", 7u}, {" 12 ", 12u}, {"+5", 5u}, {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
      {"99999999999", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {"-1", std::nullopt},
      {"1b", std::nullopt}, {"++1", std::nullopt}, {"1 2", std::nullopt},
  };
  // The text is streamed so a failing case names its input.
  for (const auto& [text, zahl] : faelle) EXPECT_EQ(nummer_lesen(text), zahl) << text;
}

TEST(EintragNummer, TemplateShapeThenCardAndKarte) {
  // The pattern of the default level for Ilvy: prefix "Ilvy_Card ", empty suffix.
  KartenMuster standard{"Ilvy_Card ", ""};
  KartenMuster mit_suffix{"C", "_A"};
  struct Fall {
    std::string name;
    KartenMuster muster;
    std::optional<std::uint32_t> nummer;
  };
  // An entry counts when it is exactly prefix, digits and suffix. Letters after the digits, a
  // missing number, another name's prefix or an invalid byte give nothing. The bare forms "Card N"
  // and "Karte N" count under either pattern ("Card 3" with mit_suffix gives 3), but only with a
  // number after the blank.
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
  // The entry name is streamed so a failing case can be told apart.
  for (const auto& f : faelle) EXPECT_EQ(eintrag_nummer(f.name, f.muster), f.nummer) << f.name;
}

// With the default template the folder searched is prod/Ilvy, the level above the card folders. A
// missing folder and an empty folder both give 0.
TEST(OrdnerNummerFinden, ListsTheFolderAboveTheCardFolder) {
  TempOrdner t;
  auto prod = t / "Townhall";
  EXPECT_EQ(ordner_nummer_finden(system_dateisystem(), vorlage_standard(), ilvy(), prod), 0u);  // missing folder
  std::filesystem::create_directories(prod / "Ilvy");
  EXPECT_EQ(ordner_nummer_finden(system_dateisystem(), vorlage_standard(), ilvy(), prod), 0u);  // empty folder
  std::filesystem::create_directories(prod / "Ilvy" / "Ilvy_Card 07");
  std::filesystem::create_directories(prod / "Ilvy" / "Ilvy_Card 07b");
  std::filesystem::create_directories(prod / "Ilvy" / "Ilvy_Card 99999999999");
  // A plain file of a matching name counts as well as a folder.
  t.datei("Townhall/Ilvy/Card 05");
  t.datei("Townhall/Ilvy/Karte 9");
  std::filesystem::create_directories(prod / "Orvik" / "Orvik_Card 30");
  // Of 07, "Card 05" and "Karte 9" the highest is 9. The 07b and oversized entries are skipped,
  // and Orvik's 30 lies in another name's folder.
  EXPECT_EQ(ordner_nummer_finden(system_dateisystem(), vorlage_standard(), ilvy(), prod), 9u);
  // A blank template gives 0 rather than an error.
  EXPECT_EQ(ordner_nummer_finden(system_dateisystem(), "   ", ilvy(), prod), 0u);
}

// The upper levels are rendered from werte before the last level is matched. C14_4012345 matches
// prefix "C" and suffix "_4012345", while C15_999 carries another serial and is ignored, so 14
// wins.
TEST(OrdnerNummerFinden, UpperLevelsRenderedWithCardZeroZero) {
  TempOrdner t;
  auto werte = ilvy();
  werte.date = "2026-12-13";
  werte.serial = "4012345";
  std::filesystem::create_directories(t / "P/2026-12-13/Ilvy/C14_4012345");
  std::filesystem::create_directories(t / "P/2026-12-13/Ilvy/C15_999");
  EXPECT_EQ(ordner_nummer_finden(system_dateisystem(), "{date}/{name}/C{card}_{serial}", werte, t / "P"), 14u);
  std::filesystem::create_directories(t / "P/Ilvy_03");
  // With a single-level template the card folders sit directly in P, so Ilvy_03 gives 3.
  EXPECT_EQ(ordner_nummer_finden(system_dateisystem(), "{name}_{card}", werte, t / "P"), 3u);
}

// The result is the highest of each destination's folder number and the card_no of log entries
// with the same production and name. Orvik's 8 and Other's 11 are ignored. First b's 03 beats the
// log's 2, then the log's 6 wins, even with no destinations.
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
  // No destination and no matching log entry give nullopt.
  EXPECT_EQ(kartennummer_suchen(system_dateisystem(), {}, vorlage_standard(), ilvy(), log, "Townhall", "Nobody"), std::nullopt);
  // With one destination, even a missing folder, the answer is 0 instead.
  EXPECT_EQ(kartennummer_suchen(system_dateisystem(), {a}, vorlage_standard(), ilvy(), {}, "Townhall", "Nobody"), 0u);
}

// kartennummer_vergeben stores and returns one more than the higher of counter and found number.
// No counter and 0 give 1; 12 and 15 give 16; 20 and 15 give 21. At the 32-bit maximum it stays
// there instead of wrapping to 0.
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

// merken only raises a counter: 4 then 2 keeps 4. It creates a missing key even with 0, and
// vergeben then starts from the stored 4, giving 5.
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
  // stand is the counter at the call, vorher the counter before the number was handed out, and
  // danach the counter expected afterwards.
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
    // The return value is true exactly when the counter changed. A counter lowered to an empty
    // vorher is removed, so zaehlerstand then gives nullopt.
    EXPECT_EQ(kartennummer_zuruecknehmen(z, "Townhall", "Ilvy", f.nummer, f.vorher), f.stand != f.danach) << f.name;
    EXPECT_EQ(zaehlerstand(z, "Townhall", "Ilvy"), f.danach) << f.name;
  }
}

// Two cards whose starts failed side by side give their numbers back in
// either order; retried in either order, each takes the number it had, and
// a card that comes while they wait takes none of theirs.
TEST(Kartennummer, NumbersGivenBackByStartsThatFailedTogetherGoToTheirCards) {
  struct Fall {
    const char* name;
    std::vector<std::string> zurueck, wieder;  // cards, in the order their starts fail and are retried
    bool neue_dazwischen;                      // a new card comes before the retries
  };
  const Fall faelle[] = {
      {"first fails first, first retried first", {"A", "B"}, {"A", "B"}, false},
      {"first fails first, second retried first", {"A", "B"}, {"B", "A"}, false},
      {"second fails first, first retried first", {"B", "A"}, {"A", "B"}, false},
      {"second fails first, second retried first", {"B", "A"}, {"B", "A"}, false},
      {"a new card comes between", {"B", "A"}, {"B", "A"}, true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Zaehler z;
    // Holds numbers given back, each with the card it belongs to.
    Zurueckgegeben zurueck;
    std::map<std::string, std::uint32_t> nummer;
    std::map<std::string, std::optional<std::uint32_t>> vorher;
    // A gets 1 with vorher nullopt, and B gets 2 with vorher 1.
    for (const std::string karte : {"A", "B"}) {
      vorher[karte] = zaehlerstand(z, "Townhall", "Ilvy");
      nummer[karte] = kartennummer_vergeben(z, zurueck, "Townhall", "Ilvy", 0, karte);
    }
    ASSERT_EQ(nummer["A"], 1u);
    ASSERT_EQ(nummer["B"], 2u);
    for (const auto& karte : f.zurueck)
      kartennummer_zuruecknehmen(z, zurueck, "Townhall", "Ilvy", nummer[karte], vorher[karte], karte);
    // In either order of failure both numbers end free and the counter has no value.
    EXPECT_EQ(zaehlerstand(z, "Townhall", "Ilvy"), std::nullopt) << "both numbers are free again";
    // Number 1 is held for A, so it counts as held for others when B asks and not when A asks.
    EXPECT_TRUE(fuer_andere_gehalten(zurueck, "Townhall", "Ilvy", 1, "B"));
    EXPECT_FALSE(fuer_andere_gehalten(zurueck, "Townhall", "Ilvy", 1, "A"));
    if (f.neue_dazwischen) {
      // A new card skips the held 1 and 2 and gets 3.
      EXPECT_EQ(kartennummer_vergeben(z, zurueck, "Townhall", "Ilvy", 0, "C"), 3u);
    }
    // Each retry gets back its own number whatever the order.
    for (const auto& karte : f.wieder)
      EXPECT_EQ(kartennummer_vergeben(z, zurueck, "Townhall", "Ilvy", 0, karte), karte == "A" ? 1u : 2u) << karte;
    // Once both cards are retried, nothing is held any more.
    EXPECT_TRUE(zurueck.empty());
    EXPECT_EQ(zaehlerstand(z, "Townhall", "Ilvy"), f.neue_dazwischen ? 3u : 2u);
    EXPECT_EQ(kartennummer_vergeben(z, zurueck, "Townhall", "Ilvy", 0, "D"), f.neue_dazwischen ? 4u : 3u);
  }
}

}  // namespace
}  // namespace ovrel
