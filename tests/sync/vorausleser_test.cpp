/*
 * Checks that Vorausleser returns each listed file's XXH3 value, as datei_xxh3 computes it, for
 * requests in any order, with zero, one or four worker threads, and that a file that does not
 * exist yields no_such_file_or_directory.
 */
#include "sync/vorausleser.h"

#include <gtest/gtest.h>

#include "offload/datei_pruefsummen.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

TEST(Vorausleser, GivesEachFilesValueInAnyOrderWithOrWithoutWorkers) {
  test::TempOrdner t;
  std::vector<std::optional<std::filesystem::path>> dateien;
  // Entries with i % 7 == 3 are empty; each file holds i * 31 bytes.
  for (int i = 0; i < 200; ++i)
    dateien.push_back(i % 7 == 3 ? std::nullopt
                                 : std::optional(t.datei("f" + std::to_string(i), std::string(i * 31, 'a' + i % 26))));
  dateien.push_back(t / "weg");
  for (unsigned threads : {0u, 1u, 4u}) {
    SCOPED_TRACE(threads);
    Vorausleser v(dateien, system_dateisystem(), threads, 8);
    // None of these indices is an empty entry (remainders 5, 0, 2, 2, 4), so dereferencing is
    // valid.
    for (std::size_t i : {5u, 0u, 198u, 100u, 102u})
      EXPECT_EQ(v.holen(i), datei_xxh3(*dateien[i], system_dateisystem()));
    // Index 200 is the path "weg", which is never created.
    auto weg = v.holen(200);
    ASSERT_FALSE(weg);
    EXPECT_EQ(weg.error(), std::errc::no_such_file_or_directory);
  }
  // Destroyed while its workers are still ahead: they stop and are joined.
  Vorausleser frueh(dateien, system_dateisystem());
}

}  // namespace
}  // namespace ovrel
