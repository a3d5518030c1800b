/*
 * Checks that writers to one card folder take turns. Four threads each write five generations into
 * the same folder, two of them through a second spelling of its path. Afterwards the folder must
 * hold twenty generations with twenty distinct numbers, and a chain that mhl_kette_pruefen counts
 * as twenty.
 */
#include "mhl/kartenordner_sperre.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "mhl/mhl_generation.h"
#include "mhl/mhl_kette.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

TEST(KartenordnerSperre, WritersOfOneFolderTakeTurns) {
  test::TempOrdner t;
  std::filesystem::create_directories(t / "A001");
  std::vector<std::thread> schreiber;
  for (int i = 0; i < 4; ++i)
    schreiber.emplace_back([&, i] {
      // Two spellings of one folder share its lock.
      auto ordner = i % 2 ? t / "A001" : t / "./A001/";
      for (int n = 0; n < 5; ++n) {
        // The times i*100+n seconds differ for all twenty writes (i below 4, n below 5).
        auto g = mhl_generation_schreiben(system_dateisystem(), ordner, {}, UtcZeit{std::chrono::seconds(i * 100 + n)}, "PC", "1",
                                          "in-place", mhl_immer_verifiziert);
        EXPECT_TRUE(g) << g.error();
      }
    });
  for (auto& s : schreiber) s.join();
  auto generationen = mhl_generationen(system_dateisystem(), t / "A001");
  ASSERT_EQ(generationen.size(), 20u);
  std::set<std::uint64_t> nummern;
  for (const auto& g : generationen) nummern.insert(*mhl_nummer(g.filename().string()));
  // Two writers that raced for one number would leave fewer than twenty distinct numbers here.
  EXPECT_EQ(nummern.size(), 20u);
  EXPECT_EQ(mhl_kette_pruefen(test::lesen(t / "A001/ascmhl/ascmhl_chain.xml")), 20u);
}

}  // namespace
}  // namespace ovrel
