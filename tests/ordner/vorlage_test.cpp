/*
 * Tests the folder-structure template. vorlage_pruefen returns the first broken rule's message or
 * nullopt. vorlage_fuellen_ebenen renders one string per level from OrdnerWerte, replacing blocked
 * characters and keeping each level within 255 bytes. ebene_muster splits a rendered level around
 * its card number for number matching. Helpers that pull the model and serial from a label and key
 * and pad card numbers are tested too.
 */
#include "ordner/vorlage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/xml_zeichen.h"

namespace ovrel {
namespace {

// The tail shared by every unknown-block message.
constexpr std::string_view unbekannt_ende = " – use {name}, {card}, {project}, {date}, {model}, {serial}";

struct PruefFall {
  std::string vorlage;
  std::optional<std::string> fehler;
};

TEST(VorlagePruefen, RulesInOrder) {
  // The order of cases shows which rule wins. Surrounding blanks, a trailing slash and an empty
  // level pass, and an unclosed "{x" at the end is plain text. "{x/{card}" is read as one block up
  // to the first closing brace. A trailing ".." after {card} fails the last-folder rule before the
  // dot rule.
  const PruefFall faelle[] = {
      {"{name}/{name}_Card {card}", std::nullopt},
      {"  {name}/{name}_Card {card} \t", std::nullopt},
      {"{name}/{name}_Card {card}/", std::nullopt},
      {"{name}_{card}", std::nullopt},
      {"{name}//{name}_{card}", std::nullopt},
      {"{date}/{project}/{model}/{serial}/{name}_{card}", std::nullopt},
      {"{name}/{card", "The last folder needs {card}, so every card gets its own folder"},
      {"", "Please set a folder structure"},
      {" \t ", "Please set a folder structure"},
      {"{Name}/{card}", "Unknown block {Name}" + std::string(unbekannt_ende)},
      {"{{name}}/{card}", "Unknown block {{name}" + std::string(unbekannt_ende)},
      {"{}/{name}_{card}", "Unknown block {}" + std::string(unbekannt_ende)},
      {"{name}/{name}_{card}{x", std::nullopt},
      {"{name}/{x/{card}", "Unknown block {x/{card}" + std::string(unbekannt_ende)},
      {"{card}", "The folder structure needs {name} – card numbers count per name"},
      {"{card}/{name}", "The last folder needs {card}, so every card gets its own folder"},
      {"{name}/{card}/{name}_{card}", "Use {card} only in the last folder"},
      {"{name}/./{name}_{card}", "Please don't use . or .. as a folder"},
      {"{name}/ .. /{name}_{card}", "Please don't use . or .. as a folder"},
      {"../{name}_{card}", "Please don't use . or .. as a folder"},
      {"{name}/{name}_{card}/..", "The last folder needs {card}, so every card gets its own folder"},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(vorlage_pruefen(f.vorlage), f.fehler) << f.vorlage;
  }
}

TEST(VorlagePruefen, DefaultIsValid) {
  EXPECT_EQ(vorlage_standard(), "{name}/{name}_Card {card}");
  EXPECT_EQ(vorlage_pruefen(vorlage_standard()), std::nullopt);
}

// Every field has a value, so each block renders; only name and card vary between cases.
OrdnerWerte werte(std::string name, std::uint32_t card) {
  return {.name = std::move(name), .project = "Townhall", .date = "2026-12-13", .model = "Sony FX6",
          .serial = "4012345", .card = card};
}

struct FuellFall {
  std::string vorlage;
  OrdnerWerte werte;
  std::vector<std::string> ebenen;
};

TEST(VorlageFuellen, RendersLevels) {
  auto ohne_serial = werte("Ilvy", 3);
  ohne_serial.serial = "";
  auto ohne_datum = werte("Ilvy", 3);
  ohne_datum.date = "";
  auto blanke_serial = werte("Ilvy", 3);
  blanke_serial.serial = "  0815 ";
  // Card numbers are padded to two digits (3 gives "03", 100 stays) and "/" or ":" become "-". An
  // empty date still renders a level "-". An empty serial drops its separator,
  // "{serial}_{name}_{card}" giving "Ilvy_03". A leading "/" and a drive prefix are not kept as
  // paths.
  const FuellFall faelle[] = {
      {"{name}/{name}_Card {card}", werte("Ilvy", 3), {"Ilvy", "Ilvy_Card 03"}},
      {"  {name}/{name}_Card {card}  ", werte("Ilvy", 3), {"Ilvy", "Ilvy_Card 03"}},
      {"{name}/{name}_Card {card}/", werte("Ilvy", 3), {"Ilvy", "Ilvy_Card 03"}},
      {"{name}//{name}_{card}", werte("Ilvy", 3), {"Ilvy", "Ilvy_03"}},
      {"{name}/{name}_Card {card}", werte("Ilvy", 100), {"Ilvy", "Ilvy_Card 100"}},
      {"{name}/{name}_Card {card}", werte("Ilvy", 12), {"Ilvy", "Ilvy_Card 12"}},
      {"{name}_{card}", werte("A/B: C", 1), {"A-B- C_01"}},
      {"{date}/{name}_{card}", ohne_datum, {"-", "Ilvy_03"}},
      {"{serial}_{name}_{card}", ohne_serial, {"Ilvy_03"}},
      {"{name}_{serial}/{card}", ohne_serial, {"Ilvy", "03"}},
      {"{serial}/{name}_{card}", blanke_serial, {"0815", "Ilvy_03"}},
      {"{project}/{model}/{date}/{name} {card}", werte("Ilvy", 7),
       {"Townhall", "Sony FX6", "2026-12-13", "Ilvy 07"}},
      // A value holding a later block's text is filled in again.
      {"{name}_{card}", werte("{date}", 1), {"2026-12-13_01"}},
      // Names that would climb out or nest stay one harmless level.
      {"{name}/{name}_{card}", werte("..", 1), {"-", "01"}},
      {"{name}/{card}", werte(".", 2), {"-", "02"}},
      {"{name}/{card}", werte("a\\b/../c", 2), {"a-b-..-c", "02"}},
      {"{name}/{card}", werte(std::string("x\0y\ny", 5), 2), {"x-y-y", "02"}},
      {"/abs/{name}_{card}", werte("Ilvy", 1), {"abs", "Ilvy_01"}},
      {"C:\\x/{name}_{card}", werte("Ilvy", 1), {"C--x", "Ilvy_01"}},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(vorlage_fuellen_ebenen(f.vorlage, f.werte), f.ebenen) << f.vorlage << " / " << f.werte.name;
  }
}

TEST(VorlageFuellen, JoinsLevelsAsPath) {
  EXPECT_EQ(vorlage_fuellen(vorlage_standard(), werte("Ilvy", 3)), std::filesystem::path("Ilvy") / "Ilvy_Card 03");
  EXPECT_EQ(vorlage_fuellen("  ", werte("Ilvy", 3)), std::filesystem::path());
}

TEST(VorlageFuellen, EveryLevelStaysWithin255Bytes) {
  std::string lang(300, 'a');
  auto ebenen = vorlage_fuellen_ebenen("{name}/{project}_{name}_{card}", werte(lang, 1));
  ASSERT_EQ(ebenen.size(), 2u);
  for (const auto& e : ebenen) EXPECT_LE(e.size(), 255u);
  // A multi-byte character is never cut in half.
  std::string umlaute;
  // Each "ä" is 2 bytes, so once "_01" is removed an even size shows that only whole characters
  // remain.
  for (int i = 0; i < 200; ++i) umlaute += "ä";
  auto ebene = vorlage_fuellen_ebenen("{name}_{card}", werte(umlaute, 1)).front();
  EXPECT_LE(ebene.size(), 255u);
  ASSERT_TRUE(ebene.ends_with("_01")) << "the card number stays";
  EXPECT_EQ((ebene.size() - 3) % 2, 0u);
}

// A long name is shortened, never the card number: every card of the name
// gets its own folder, and the card folder leaves room for the longest name
// of its documents (the ASC MHL generation adds 30 bytes).
TEST(VorlageFuellen, ALongNameKeepsTheCardNumber) {
  std::string umlaute;
  for (int i = 0; i < 125; ++i) umlaute += "\u00e4";
  // Plain bytes, 2-byte characters, and a name whose end holds blanks and "_x".
  const std::string faelle[] = {std::string(250, 'o'), umlaute, std::string(240, 'o') + "   _x"};
  for (const auto& name : faelle) {
    SCOPED_TRACE(name);
    // The pattern rendered with card 0 is what the number search matches. Each card's level must
    // equal that prefix plus its number, so even 4294967295 (10 digits) gets the same cut name.
    auto muster = ebene_muster("{name}_Card {card}", werte(name, 0));
    for (std::uint32_t card : {1u, 2u, 100u, 4294967295u}) {
      auto ebenen = vorlage_fuellen_ebenen(vorlage_standard(), werte(name, card));
      ASSERT_EQ(ebenen.size(), 2u);
      const std::string nummer = kartennummer_text(card);
      EXPECT_EQ(ebenen[1], muster.praefix + nummer) << "the same prefix for every card";
      EXPECT_LE(ebenen[1].size() + 30, 255u);
      EXPECT_LE(ebenen[0].size() + 30, 255u);
      EXPECT_TRUE(utf8_gueltig(ebenen[1]));
    }
  }
  // A short name is left whole.
  EXPECT_EQ(vorlage_fuellen_ebenen(vorlage_standard(), werte(std::string(180, 'o'), 1))[1],
            std::string(180, 'o') + "_Card 01");
  // Two values share the cut, the longer first.
  auto ebenen = vorlage_fuellen_ebenen("{project}_{name}_{card}", [] {
    auto w = werte(std::string(200, 'n'), 3);
    w.project = std::string(100, 'p');
    return w;
  }());
  EXPECT_EQ(ebenen[0], std::string(100, 'p') + "_" + std::string(113, 'n') + "_03");
}

TEST(VorlageMuster, SplitsAroundTheCardNumber) {
  // Blanks at the ends of the level are trimmed before the split.
  auto m = ebene_muster("{name}_Card {card}", werte("Ilvy", 0));
  EXPECT_EQ(m.praefix, "Ilvy_Card ");
  EXPECT_EQ(m.suffix, "");
  m = ebene_muster("  _{card}_{serial}", werte("Ilvy", 0));
  EXPECT_EQ(m.praefix, "");
  EXPECT_EQ(m.suffix, "_4012345");
  // A NUL inside the 10-byte view is replaced with "-".
  m = ebene_muster(std::string_view("a\0b_{card}", 10), werte("Ilvy", 0));
  EXPECT_EQ(m.praefix, "a-b_");
}

TEST(KartenWerte, ModelAndSerialFromLabelAndKey) {
  // The model is the label's text before " · ", trimmed. The serial comes only from an "SN" key,
  // with other keys giving "". Card numbers are padded to two digits.
  EXPECT_EQ(modell_aus_label("Sony FX6 · SN 4012345"), "Sony FX6");
  EXPECT_EQ(modell_aus_label("  Zoom F8n  "), "Zoom F8n");
  EXPECT_EQ(modell_aus_label(""), "");
  EXPECT_EQ(seriennummer_aus_kennung("SN: 0123456 "), "0123456");
  EXPECT_EQ(seriennummer_aus_kennung("ARRI:A001"), "");
  EXPECT_EQ(seriennummer_aus_kennung("MUSTER:DCIM|C"), "");
  EXPECT_EQ(kartennummer_text(1), "01");
  EXPECT_EQ(kartennummer_text(123), "123");
}

}  // namespace
}  // namespace ovrel
