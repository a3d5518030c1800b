/*
 * Tests the template preview with built-in sample values. ordner_vorschau renders one sample card
 * as levels joined by " / ". ordner_beispiele renders five sample paths below the production
 * folder name. Both pass on the template check's message when the template is invalid. Naming by
 * operator uses Ilvy and Orvik, and naming by camera uses Cam01 and Cam02, each with its own model
 * and serial.
 */
#include "ordner/vorschau.h"

#include <gtest/gtest.h>

#include <regex>

#include "ordner/kartendatum.h"

namespace ovrel {
namespace {

using namespace std::chrono;

// A fixed day keeps the rendered dates predictable.
const sys_days heute = sys_days(year{2026} / December / 13);

TEST(OrdnerVorschau, RendersThePreviewCard) {
  EXPECT_EQ(ordner_vorschau("{name}/{name}_Card {card}", "Townhall", Benennung::Operator, heute).value(), "Ilvy / Ilvy_Card 01");
  EXPECT_EQ(ordner_vorschau("{name}/{name}_Card {card}", "", Benennung::Camera, heute).value(), "Cam02 / Cam02_Card 01");
  // A blank production name renders as "Project".
  EXPECT_EQ(ordner_vorschau("{project}/{date}/{model}_{serial}/{name}_{card}", "  ", Benennung::Operator, heute).value(),
            "Project / 2026-12-13 / Sony FX6_4012345 / Ilvy_01");
}

TEST(OrdnerVorschau, InvalidTemplateAnswersTheCheck) {
  EXPECT_EQ(ordner_vorschau("", "x", Benennung::Operator, heute).error(), "Please set a folder structure");
  EXPECT_EQ(ordner_beispiele("", "x", Benennung::Operator, heute).error(), "Please set a folder structure");
  EXPECT_EQ(ordner_beispiele("{card}", "x", Benennung::Operator, heute).error(),
            "The folder structure needs {name} – card numbers count per name");
}

TEST(OrdnerBeispiele, FiveCardsTwoNamesTwoDays) {
  // Card numbers count per name across both days: Ilvy gets 01 and 02 on the first day and 03 on
  // the next.
  auto pfade = ordner_beispiele("{date}/{name}/{name}_Card {card}", "Townhall", Benennung::Operator, heute).value();
  EXPECT_EQ(pfade, (std::vector<std::string>{
                       "Townhall/2026-12-13/Ilvy/Ilvy_Card 01",
                       "Townhall/2026-12-13/Ilvy/Ilvy_Card 02",
                       "Townhall/2026-12-13/Orvik/Orvik_Card 01",
                       "Townhall/2026-12-14/Ilvy/Ilvy_Card 03",
                       "Townhall/2026-12-14/Orvik/Orvik_Card 02",
                   }));
}

TEST(OrdnerBeispiele, CamerasModelsSerialsAndBlankProject) {
  auto pfade = ordner_beispiele("{model}/{name}_Card {card}", "", Benennung::Camera, heute).value();
  EXPECT_EQ(pfade, (std::vector<std::string>{
                       "Project/Sony FX6/Cam01_Card 01",
                       "Project/Sony FX6/Cam01_Card 02",
                       "Project/Canon EOS C70/Cam02_Card 01",
                       "Project/Sony FX6/Cam01_Card 03",
                       "Project/Canon EOS C70/Cam02_Card 02",
                   }));
  // Each sample name carries its own serial, and the blank production becomes "Project" both as
  // the top folder and in {project}.
  auto serien = ordner_beispiele("{project}/{name}_{serial}_{card}", " ", Benennung::Operator, heute).value();
  EXPECT_EQ(serien[0], "Project/Project/Ilvy_4012345_01");
  EXPECT_EQ(serien[2], "Project/Project/Orvik_0123456_01");
}

TEST(OrdnerBeispiele, TopFolderIsTheProductionFolderName) {
  // The top folder is cleaned like a level: "../x" becomes "..-x".
  auto pfade = ordner_beispiele("{name}/{name}_Card {card}", "../x", Benennung::Operator, heute).value();
  EXPECT_EQ(pfade[0], "..-x/Ilvy/Ilvy_Card 01");
}

TEST(OrdnerVorschau, TodayIsTheLocalDate) {
  // The real clock is used here, so only the shape of the date is checked.
  const auto heute = lokaler_tag(std::chrono::system_clock::now());
  auto zeile = ordner_vorschau("{date}/{name}_{card}", "", Benennung::Operator, heute).value();
  EXPECT_TRUE(std::regex_match(zeile, std::regex(R"(\d{4}-\d{2}-\d{2} / Ilvy_01)"))) << zeile;
  EXPECT_EQ(ordner_beispiele("{date}/{name}_{card}", "", Benennung::Operator, heute).value().size(), 5u);
}

}  // namespace
}  // namespace ovrel
