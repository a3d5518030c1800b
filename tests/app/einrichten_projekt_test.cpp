/*
 * Checks that einrichten turns the single production of a settings file into one project: the name
 * loses its surrounding spaces, dest_a is kept, bericht_notiz becomes the project's notiz, and
 * angelegt stays empty.
 */
#include <gtest/gtest.h>

#include "app/einrichten.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

TEST(EinrichtenProjekt, SettingsWithAProductionGainTheirProject) {
  test::TempOrdner o;
  o.datei("daten/config.json", R"({"production": " Harbour ", "dest_a": "/media/SHUTTLE", "bericht_notiz": "n"})");
  auto app = einrichten(o / "daten", system_umgebung());
  ASSERT_TRUE(app) << app.error();
  ASSERT_EQ((*app)->config.kopie().projekte.size(), 1u);
  EXPECT_EQ((*app)->config.kopie().projekte[0].name, "Harbour");
  EXPECT_EQ((*app)->config.kopie().projekte[0].dest_a, "/media/SHUTTLE");
  EXPECT_EQ((*app)->config.kopie().projekte[0].notiz, "n");
  EXPECT_EQ((*app)->config.kopie().projekte[0].angelegt, "");
}

}  // namespace
}  // namespace ovrel
