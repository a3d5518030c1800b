/*
 * Checks that a Pfadliste returns each appended text unchanged and in insertion order, and that
 * after sortieren its entries follow the same order as std::filesystem::path values sorted with
 * pfad_kleiner.
 */
#include "sync/pfadliste.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "offload/kartenlauf.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

TEST(Pfadliste, KeepsEveryPathAndSortsThemComponentByComponent) {
  // A separator sorts before every byte of a name, bytes above 0x7f after ASCII.
  const std::vector<std::string> texte = {"A-b", "A/z", "A b", "B", "A/a", "A.b/c", "A", "A/a/b", "a",
                                          "\xc3\xa4/x", "Z/\xc3\xa4", "Z/z", "A/a b", "A/a/a"};
  Pfadliste liste;
  for (const auto& t : texte) liste.anhaengen(t);
  ASSERT_EQ(liste.size(), texte.size());
  for (std::size_t i = 0; i < texte.size(); ++i) EXPECT_EQ(liste.text(i), texte[i]);

  liste.sortieren();
  std::vector<fs::path> erwartet(texte.begin(), texte.end());
  // pfad_kleiner is the reference order, so this holds exactly when Pfadliste and pfad_kleiner
  // agree on every pair among these names.
  std::ranges::sort(erwartet, pfad_kleiner);
  for (std::size_t i = 0; i < erwartet.size(); ++i) EXPECT_EQ(liste.pfad(i), erwartet[i]) << i;
}

}  // namespace
}  // namespace ovrel
