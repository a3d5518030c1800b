#include "karte/kartenordner_anlegen.h"

#include <gtest/gtest.h>

#include "temp_ordner.h"

namespace ovrel {
namespace {

using test::TempOrdner;

TEST(KartenordnerAnlegen, CreatesEveryDestinationAndStopsOnAnExistingFolder) {
  TempOrdner t;
  Kartenordner k{t / "a/Film/Ilvy/Ilvy_Card 01", {t / "b/Film/Ilvy/Ilvy_Card 01"}};
  ASSERT_TRUE(kartenordner_anlegen(system_dateisystem(), k, "Ilvy/Ilvy_Card 01").has_value());
  EXPECT_TRUE(std::filesystem::is_directory(k.sicherungen[0]));
  auto zweimal = kartenordner_anlegen(system_dateisystem(), k, "Ilvy/Ilvy_Card 01");
  EXPECT_EQ(zweimal.error(), "Folder Ilvy/Ilvy_Card 01 already exists \u2013 stopped");

  t.datei("c/Film/Ilvy/Ilvy_Card 02", "a file in the way");
  Kartenordner d{t / "a/Film/Ilvy/Ilvy_Card 02", {t / "c/Film/Ilvy/Ilvy_Card 02"}};
  EXPECT_EQ(kartenordner_anlegen(system_dateisystem(), d, "Ilvy/Ilvy_Card 02").error(), "Folder Ilvy/Ilvy_Card 02 already exists \u2013 stopped");
  EXPECT_TRUE(std::filesystem::is_directory(d.haupt));
  EXPECT_EQ(test::lesen(d.sicherungen[0]), "a file in the way");
}

}  // namespace
}  // namespace ovrel
