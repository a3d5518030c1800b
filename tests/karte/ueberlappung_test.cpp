/*
 * Tests ueberlappung, which finds the production folder that a path lies in or holds, compared
 * after normalising, but not one beside it.
 */
#include "karte/ueberlappung.h"

#include <gtest/gtest.h>

#include "temp_ordner.h"

namespace ovrel {
namespace {

TEST(Ueberlappung, InsideOrAroundAProductionFolderButNotBeside) {
  test::TempOrdner t;
  std::filesystem::create_directories(t / "a/Film/Ilvy");
  std::filesystem::create_directories(t / "b/Film");
  std::filesystem::create_directories(t / "a/Filmmaterial");
  const std::vector<std::filesystem::path> produktion = {t / "a/Film", t / "b/Film"};
  EXPECT_EQ(ueberlappung(system_dateisystem(), t / "a/Film/Ilvy", produktion), t / "a/Film");
  // b holds b/Film, so b overlaps it.
  EXPECT_EQ(ueberlappung(system_dateisystem(), t / "b", produktion), t / "b/Film");
  // The ".." step is resolved before comparing.
  EXPECT_EQ(ueberlappung(system_dateisystem(), t / "b/Film/../Film", produktion), t / "b/Film");
  // "a/Filmmaterial" only shares a text prefix with "a/Film", so it doesn't overlap.
  EXPECT_FALSE(ueberlappung(system_dateisystem(), t / "a/Filmmaterial", produktion));
}

}  // namespace
}  // namespace ovrel
