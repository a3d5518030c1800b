#include "karte/kartenordner_anlegen.h"

#include <gtest/gtest.h>

#include "temp_ordner.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;
using test::TempOrdner;

TEST(KartenordnerAnlegen, CreatesEveryDestinationAndStopsOnAnExistingFolder) {
  TempOrdner t;
  std::vector<fs::path> angelegt;
  fs::create_directories(t / "b/Film");
  Kartenordner k{t / "a/Film/Ilvy/Ilvy_Card 01", {t / "b/Film/Ilvy/Ilvy_Card 01"}};
  ASSERT_TRUE(kartenordner_anlegen(system_dateisystem(), k, "Ilvy/Ilvy_Card 01", angelegt).has_value());
  EXPECT_TRUE(fs::is_directory(k.sicherungen[0]));
  // Each folder made, in the order made; what was there is not among them.
  EXPECT_EQ(angelegt, (std::vector<fs::path>{t / "a", t / "a/Film", t / "a/Film/Ilvy", k.haupt, t / "b/Film/Ilvy",
                                             k.sicherungen[0]}));
  angelegt.clear();
  auto zweimal = kartenordner_anlegen(system_dateisystem(), k, "Ilvy/Ilvy_Card 01", angelegt);
  EXPECT_EQ(zweimal.error(), "Folder Ilvy/Ilvy_Card 01 already exists \u2013 stopped");
  EXPECT_TRUE(angelegt.empty());

  t.datei("c/Film/Ilvy/Ilvy_Card 02", "a file in the way");
  Kartenordner d{t / "a/Film/Ilvy/Ilvy_Card 02", {t / "c/Film/Ilvy/Ilvy_Card 02"}};
  EXPECT_EQ(kartenordner_anlegen(system_dateisystem(), d, "Ilvy/Ilvy_Card 02", angelegt).error(),
            "Folder Ilvy/Ilvy_Card 02 already exists \u2013 stopped");
  EXPECT_TRUE(fs::is_directory(d.haupt));
  EXPECT_EQ(angelegt, std::vector<fs::path>{d.haupt});
  EXPECT_EQ(test::lesen(d.sicherungen[0]), "a file in the way");
}

// Only the folders made are taken away again, the last made first, each only
// while it is empty; limited to one destination, the others' stay.
TEST(KartenordnerAnlegen, OnlyTheEmptyFoldersMadeAreRemovedAgain) {
  TempOrdner t;
  fs::create_directories(t / "a/Film/Anna");
  fs::create_directories(t / "b");
  std::vector<fs::path> angelegt;
  Kartenordner k{t / "a/Film/Ilvy/Ilvy_Card 01", {t / "b/Film/Ilvy/Ilvy_Card 01"}};
  ASSERT_TRUE(kartenordner_anlegen(system_dateisystem(), k, "Ilvy/Ilvy_Card 01", angelegt).has_value());
  t.datei("a/Film/Ilvy/notiz.txt", "someone else's");

  angelegte_entfernen(system_dateisystem(), angelegt, t / "b");
  EXPECT_TRUE(fs::is_directory(t / "b"));
  EXPECT_TRUE(fs::is_empty(t / "b"));
  EXPECT_TRUE(fs::is_directory(k.haupt));

  angelegte_entfernen(system_dateisystem(), angelegt);
  EXPECT_TRUE(angelegt.empty());
  EXPECT_FALSE(fs::exists(k.haupt));
  EXPECT_EQ(test::lesen(t / "a/Film/Ilvy/notiz.txt"), "someone else's");
  EXPECT_TRUE(fs::is_directory(t / "a/Film/Anna"));
}

}  // namespace
}  // namespace ovrel
